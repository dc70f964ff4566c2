// Sizing and carving the scratch block, and sorting each group's design once.

#include "scratch.h"

#include "column_sums.h"
#include "../common/arithmetic.h"
#include "../common/heap.h"
#include "../common/wide_lanes.h"
#include "../curve_contrast/window_fit.h"

namespace {

enum { ROW_CAPACITY = 1024, ALIGN = 32 };

// The fits kept for one batch of columns stay below this many doubles
// (16 MB), or one block of columns when that is more. (The differential test
// builds the library with a budget of 1 as well, so that every batch is one
// block.)
#ifndef FITS_BUDGET
#define FITS_BUDGET (1LL << 21)
#endif
const long long fits_budget = FITS_BUDGET;

// Likewise the batch's responses in transposed form and, with the variances
// by weight rows (variance_mode 0), as many residuals: 64 MB each. With the
// running sums (variance_mode 2) the residuals of one block at a time are
// kept, and the responses may take 128 MB: fewer batches, each of which
// plans the sums and builds the grid points' rows again.
const long long responses_budget = 1LL << 23, running_responses_budget = 1LL << 24;

// Lays out consecutive tables in one block: first with a null base to add
// up the size, then again over the block taken.
struct carver {
    char *base;
    long long used;
    void *take(long long bytes)
    {
        used = (used + ALIGN - 1) / ALIGN * ALIGN;
        void *p = base ? base + used : nullptr;
        used += bytes > 0 ? bytes : 0;
        return p;
    }
};

}  // namespace

int tables::width_for(int columns) const
{
    int vectors = 1;
    while (vectors < 8 && block_width(wide, vectors) < columns)
        vectors *= 2;
    return block_width(wide, vectors);
}

bool take_tables(tables *t, const double *x, const int *sizes, int n_total,
                 int n_groups, int n_grid, int n_columns, bool residuals, bool running)
{
    const long long rows = n_total > 0 ? n_total : 0;
    const long long largest = largest_group(sizes, n_groups, n_total);
    const long long words = (largest + 63) / 64, cells = (long long)n_groups * n_grid;
    const long long entries = largest * 2 > (1LL << 18) ? largest * 2 : (1LL << 18);
    if (entries > 0x7fffffffLL)
        return false;
    const long long pairs = (long long)n_groups * (n_groups - 1) / 2;

    t->wide = wide_lanes_usable();
    t->step = block_width(t->wide, 8);
    long long batch = fits_budget / (cells + n_groups + 1);
    const long long by_responses =
        (running ? running_responses_budget : responses_budget) / (rows > 0 ? rows : 1);
    batch = (batch < by_responses ? batch : by_responses) / t->step * t->step;
    batch = batch < t->step ? t->step : batch;
    batch = batch > n_columns ? n_columns : batch;
    t->batch = (int)batch;
    t->rows_total = rows;
    t->batch_residuals = !running;

    double *sorted = nullptr;
    int *order = nullptr, *slot = nullptr;
    unsigned long long *marks = nullptr;
    row_set *set = nullptr;
    int *set_slot = nullptr, *set_start = nullptr, *set_own = nullptr;
    double *set_weight = nullptr, *set_den = nullptr;
    carver c = {nullptr, 0};
    for (int pass = 0; pass < 2; pass++) {
        c.used = 0;
        t->design = (group_design *)c.take(n_groups * (long long)sizeof(group_design));
        set = (row_set *)c.take(sizeof(row_set));
        sorted = (double *)c.take(rows * 8);
        order = (int *)c.take(rows * 4);
        slot = (int *)c.take(rows * 4);
        marks = (unsigned long long *)c.take(words * 8);
        t->list = (int *)c.take(largest * 4);
        t->share = (double *)c.take(n_groups * 8LL);
        t->scaling = (double *)c.take(n_grid * 8LL);
        t->mass = (double *)c.take(n_grid * 8LL);
        t->density = (double *)c.take(cells * 8);
        t->fits = (double *)c.take(batch * cells * 8);
        t->variance = (double *)c.take(batch * n_groups * 8);
        t->finite = (unsigned char *)c.take(batch * n_groups);
        t->moderate = (unsigned char *)c.take(batch * n_groups);
        t->started = (int *)c.take(pairs * 4);
        t->masked = (int *)c.take(n_grid * 4LL);
        const long long padded = (batch + t->step - 1) / t->step * t->step;
        t->block = (double *)c.take(rows * padded * 8);
        t->residual = (double *)c.take(!residuals ? 0 : running ? largest * t->step * 8
                                                                  : rows * padded * 8);
        t->data_fits = (double *)c.take(residuals ? largest * 8 : 0);
        t->u_store = (double *)c.take(residuals ? U_PER_CANDIDATE * largest * 8 : 0);
        const long long planned = running ? largest : 0;
        t->plan.low = (int *)c.take(planned * 4);
        t->plan.high = (int *)c.take(planned * 4);
        t->plan.restart = (unsigned char *)c.take(planned);
        t->plan.shift = (double *)c.take(planned * 8);
        t->plan.m1 = (double *)c.take(planned * 8);
        t->plan.m2 = (double *)c.take(planned * 8);
        t->plan.den = (double *)c.take(planned * 8);
        t->root_rad = (double *)c.take(n_grid * 8LL);
        t->out = (double *)c.take((long long)ROW_CAPACITY * MAX_BLOCK * 8);
        t->best = (double *)c.take(batch * 8);
        set_slot = (int *)c.take(entries * 4);
        set_weight = (double *)c.take(entries * 8);
        set_start = (int *)c.take((ROW_CAPACITY + 1) * 4);
        set_den = (double *)c.take(ROW_CAPACITY * 8);
        set_own = (int *)c.take(ROW_CAPACITY * 4);
        if (pass == 0) {
            if (c.used > (long long)(__PTRDIFF_MAX__ / 2))
                return false;
            c.base = (char *)malloc((size_t)c.used + ALIGN);
            if (!c.base)
                return false;
            t->memory = c.base;
            // the block as malloc aligned it, rounded up to ALIGN
            c.base += (ALIGN - ((unsigned long long)c.base % ALIGN)) % ALIGN;
        }
    }
    set->slot = set_slot;
    set->weight = set_weight;
    set->start = set_start;
    set->den = set_den;
    set->own = set_own;
    set->row_capacity = ROW_CAPACITY;
    set->entry_capacity = (int)entries;
    set->rows = set->entries = 0;
    set->start[0] = 0;
    t->rows = set;

    for (long long w = 0; w < words; w++)
        marks[w] = 0;
    int offset = 0;
    for (int g = 0; g < n_groups; g++) {
        const int n = group_size(sizes[g], offset, n_total);
        group_design *d = &t->design[g];
        d->x = x + offset;
        d->n = n;
        d->offset = offset;
        bool finite = n > 0;
        for (int j = 0; j < n; j++)
            finite = finite && is_finite(x[offset + j]);
        d->windowed = finite;
        if (finite) {
            sort_design(x + offset, n, sorted + offset, order + offset, t->list);
            for (int p = 0; p < n; p++)
                slot[offset + order[offset + p]] = p;
        } else {
            for (int j = 0; j < n; j++)
                slot[offset + j] = j;
        }
        d->index.x = x + offset;
        d->index.sorted = sorted + offset;
        d->index.order = order + offset;
        d->index.n = n;
        d->index.marks = marks;
        d->slot = slot + offset;
        offset += n;
    }
    return true;
}

void release_tables(tables *t)
{
    free(t->memory);
}
