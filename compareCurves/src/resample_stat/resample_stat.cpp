// resample_stat: the pairwise multiscale statistics of many response vectors
// that share one grouped design, as multiscale_stat gives them one vector at
// a time, with what depends on the design alone computed once per call.

#include "column_sums.h"
#include "design_rows.h"
#include "multipliers.h"
#include "resample_stat.h"
#include "scratch.h"
#include "window_moments.h"
#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/heap.h"
#include "../common/wide_lanes.h"
#include "../curve_contrast/estimators.h"
#include "../curve_contrast/group_tables.h"

namespace {

// The arguments, read once.
struct call {
    const double *y, *x;
    const int *sizes;
    int nt, ng, n_grid, nb, n_columns, n_pairs;
    long long stride;  // rows of y: n_total, or none when it is not positive
    long long y_first; // the column that y starts with
    const double *grid, *bandwidths, *corrections;
    const int *mask;
    bool given_variances;  // variance_mode other than 0 and 2
    bool running;          // variance_mode 2: the residual variances by running sums
    double *variances, *stat;
    bool positions;
    double *fits_out, *normalised, *std_error;
    // bootstrap_stat without want_responses: the batch's responses go to
    // their blocks as they are drawn (draw_batch), and a column whose
    // responses are asked for again is drawn again into `redraw` (n_total)
    bool drawn;
    const double *centre, *scale, *keys;
    const int *unit;
    int n_units;
    double *w, *redraw;
};

// Column c's responses.
const double *column(const call &a, long long c)
{
    if (a.drawn) {
        fill_responses(a.centre, a.scale, a.unit, a.n_units, a.keys, a.nt, c, 1, a.w, a.redraw);
        return a.redraw;
    }
    return a.y + (c - a.y_first) * a.stride;
}

// Marks the statistics, and the other outputs the call would write, as
// missing: the outcome of a failed allocation.
void write_missing(const call &a)
{
    const double nan = __builtin_nan("");
    for (long long e = 0; e < (long long)a.n_pairs * a.n_columns; e++)
        a.stat[e] = nan;
    if (!a.given_variances && a.variances)
        for (long long e = 0; e < (long long)a.ng * a.nb; e++)
            a.variances[e] = nan;
    if (a.positions) {
        const long long cells = (long long)a.n_grid * a.nb;
        for (long long e = 0; e < a.ng * cells; e++)
            a.fits_out[e] = nan;
        for (long long e = 0; e < a.n_pairs * cells; e++) {
            a.normalised[e] = nan;
            a.std_error[e] = nan;
        }
    }
}

// True when column c's responses of the group are all finite; otherwise
// multiscale_stat takes the plain estimators for it, and so does this.
bool responses_finite(const double *y, int n)
{
    bool finite = true;
    for (int j = 0; j < n; j++)
        finite = finite && is_finite(y[j]);
    return finite;
}

// True when every response is at most 2^400 in size (false for NaN), as the
// running sums require (window_moments.h).
bool responses_moderate(const double *y, int n)
{
    bool moderate = true;
    for (int j = 0; j < n; j++)
        moderate = moderate && y[j] >= -0x1.0p400 && y[j] <= 0x1.0p400;
    return moderate;
}

// The residual variances of a batch of at most this many columns are taken
// column by column by the window route of multiscale_stat, which fits
// several design points at once over their joint window: one column costs
// about a sixth of building the weight rows, which the batch's columns then
// share at a small cost each. The rows win from about 5 columns with two
// lanes and 7 with four, at 300 observations per group as at 50,000.
#ifndef WINDOW_ROUTE_COLUMNS
#define WINDOW_ROUTE_COLUMNS 4
#endif

// The blocks of a batch of `columns` columns: block b holds the columns
// b .. b + cols - 1 in lanes of `width`, from t.block + at(offset).
struct block_span {
    int b, cols, width;
    long long at(const tables &t, int offset) const
    {
        return (long long)b * t.rows_total + (long long)offset * width;
    }
};

template <class Body> void for_each_block(const tables &t, int columns, Body body)
{
    for (int b = 0; b < columns; b += t.step) {
        const int cols = columns - b < t.step ? columns - b : t.step;
        body(block_span{b, cols, t.width_for(cols)});
    }
}

// Which columns have finite responses in each group, and the batch's
// responses transposed once for every bandwidth: within each block group g's
// observations start at its offset, each slot holding the block's lanes.
void transpose_batch(const call &a, const tables &t, int c0, int columns)
{
    const int ng = a.ng;
    for (int g = 0; g < ng; g++) {
        for (int c = 0; c < columns; c++) {
            const double *y = column(a, c0 + c) + t.design[g].offset;
            t.finite[c * ng + g] = responses_finite(y, t.design[g].n);
            t.moderate[c * ng + g] = a.running && responses_moderate(y, t.design[g].n);
        }
    }
    for (int g = 0; g < ng; g++) {
        const group_design *d = &t.design[g];
        for_each_block(t, columns, [&](const block_span &k) {
            transpose_block(column(a, c0 + k.b) + d->offset, a.stride, d->n,
                            d->slot, k.cols, k.width, t.block + k.at(t, d->offset));
        });
    }
}

// The batch's resamples drawn `sub` columns at a time into `table` (n_total
// x sub) and put in their blocks' lanes at once, with the flags of
// transpose_batch: the same blocks and flags, without a table of the whole
// batch's responses. Eight columns fill a cache line of each slot's lanes.
void draw_batch(const call &a, const tables &t, int c0, int columns, int sub, double *table)
{
    const int ng = a.ng;
    for_each_block(t, columns, [&](const block_span &k) {
        for (int s0 = 0; s0 < k.cols; s0 += sub) {
            const int m = k.cols - s0 < sub ? k.cols - s0 : sub;
            fill_responses(a.centre, a.scale, a.unit, a.n_units, a.keys, a.nt, c0 + k.b + s0, m,
                           a.w, table);
            for (int g = 0; g < ng; g++) {
                const group_design *d = &t.design[g];
                for (int l = 0; l < m; l++) {
                    const double *y = table + (long long)l * a.nt + d->offset;
                    const int c = k.b + s0 + l;
                    t.finite[c * ng + g] = responses_finite(y, d->n);
                    t.moderate[c * ng + g] = a.running && responses_moderate(y, d->n);
                }
                transpose_lanes(table + d->offset, a.nt, d->n, d->slot, m, s0, s0 + m == k.cols,
                                k.width, t.block + k.at(t, d->offset));
            }
        }
    });
}

// Group g's fits at the grid points for every column of the batch, and its
// densities there: as many weight rows at a time as the set takes.
void grid_fits(const call &a, const tables &t, int g, double h, int columns)
{
    const group_design *d = &t.design[g];
    const long long cells = (long long)a.ng * a.n_grid;
    row_set *s = t.rows;
    for (int m = 0; m < a.n_grid;) {
        const int first = m;
        s->rows = s->entries = 0;
        for (; m < a.n_grid && row_fits(s, d->n); m++) {
            bool windowed;
            const double sum = add_row(d, a.grid[m], h, -1, t.list, s, &windowed);
            t.density[(long long)g * a.n_grid + m] =
                windowed ? density_from_sum(sum, d->n, h, t.mass[m])
                         : design_density(d->x, d->n, a.grid[m], h);
        }
        for_each_block(t, columns, [&](const block_span &k) {
            apply_rows(s, t.block + k.at(t, d->offset), k.width, t.wide, false, t.out);
            for (int r = 0; r < s->rows; r++)
                for (int l = 0; l < k.cols; l++)
                    t.fits[(k.b + l) * cells + (long long)g * a.n_grid + first + r] =
                        t.out[r * k.width + l];
        });
    }
}

// Where the residuals of block k's group g sit: in the batch's table, or in
// the table of one block of one group (the group's slots from its start).
double *residuals_of(const tables &t, const block_span &k, int offset)
{
    return t.batch_residuals ? t.residual + k.at(t, offset) : t.residual;
}

// The mean squared residual of block k's columns, from the residuals at the
// observations' slots, summed in index order over the design points in
// [0, 1] (`inside` of them).
void block_variances(const call &a, const tables &t, int g, const block_span &k, int inside)
{
    const group_design *d = &t.design[g];
    sum_squares(residuals_of(t, k, d->offset), k.width, d->x, d->slot, d->n, t.out);
    for (int l = 0; l < k.cols; l++)
        t.variance[(k.b + l) * a.ng + g] = t.out[l] / count_as_double(inside);
}

// Group g's weight rows at the design points in [0, 1], in sorted order so
// that neighbouring rows share their windows in the cache, as many at a
// time as the set takes; body(s) consumes each set.
template <class Body> void design_row_sets(const tables &t, int g, double h, Body body)
{
    const group_design *d = &t.design[g];
    row_set *s = t.rows;
    for (int p = 0; p < d->n;) {
        s->rows = s->entries = 0;
        for (; p < d->n && row_fits(s, d->n); p++) {
            const int j = d->windowed ? d->index.order[p] : p;
            const double xj = d->x[j];
            if (xj >= 0.0 && xj <= 1.0) {  // false for NaN
                bool windowed;
                add_row(d, xj, h, d->slot[j], t.list, s, &windowed);
            }
        }
        if (s->rows > 0)
            body(s);
    }
}

// Group g's residual variances of the batch at bandwidth h. By the running
// sums (variance_mode 2, where they apply): to rounding, block by block, each
// block's squares summed while its residuals are fresh. Otherwise with the
// bits of sigma: by the window route, column by column, for a small batch;
// by weight rows for a large one.
void residual_variances(const call &a, const tables &t, int g, double h, int c0, int columns)
{
    const group_design *d = &t.design[g];
    const bool usable = h > 0.0 && is_finite(h);
    const window_scratch scratch = {t.list, t.data_fits, t.u_store, t.wide};
    int inside = 0;
    for (int j = 0; j < d->n; j++)
        inside += d->x[j] >= 0.0 && d->x[j] <= 1.0;  // false for NaN
    moment_plan plan = t.plan;  // the tables, filled here
    if (a.running && usable && d->windowed && plan_moments(&d->index, h, &plan)) {
        for_each_block(t, columns, [&](const block_span &k) {
            moment_residuals(&plan, d->index.sorted, h, t.block + k.at(t, d->offset), k.width,
                             t.wide, residuals_of(t, k, d->offset));
            block_variances(a, t, g, k, inside);
        });
        // Finite responses too large for the sums: the window route.
        for (int c = 0; c < columns; c++)
            if (t.finite[c * a.ng + g] && !t.moderate[c * a.ng + g])
                t.variance[c * a.ng + g] = residual_variance_fast(
                    column(a, c0 + c) + d->offset, &d->index, h, scratch);
        return;
    }
    if (usable && d->windowed && columns <= WINDOW_ROUTE_COLUMNS) {
        for (int c = 0; c < columns; c++)
            if (t.finite[c * a.ng + g])
                t.variance[c * a.ng + g] = residual_variance_fast(
                    column(a, c0 + c) + d->offset, &d->index, h, scratch);
        return;
    }
    if (t.batch_residuals) {
        // each set of rows through every block
        design_row_sets(t, g, h, [&](const row_set *s) {
            for_each_block(t, columns, [&](const block_span &k) {
                apply_rows(s, t.block + k.at(t, d->offset), k.width, t.wide, true,
                           residuals_of(t, k, d->offset));
            });
        });
        for_each_block(t, columns,
                       [&](const block_span &k) { block_variances(a, t, g, k, inside); });
        return;
    }
    // one block's residuals at a time: every set of rows through each block
    for_each_block(t, columns, [&](const block_span &k) {
        design_row_sets(t, g, h, [&](const row_set *s) {
            apply_rows(s, t.block + k.at(t, d->offset), k.width, t.wide, true,
                       residuals_of(t, k, d->offset));
        });
        block_variances(a, t, g, k, inside);
    });
}

// The columns whose responses of group g are not finite: the plain
// estimators, as multiscale_stat takes them.
void plain_columns(const call &a, const tables &t, int g, double h, int c0, int columns)
{
    const group_design *d = &t.design[g];
    const long long cells = (long long)a.ng * a.n_grid;
    for (int c = 0; c < columns; c++) {
        if (t.finite[c * a.ng + g])
            continue;
        const double *yc = column(a, c0 + c) + d->offset;
        for (int m = 0; m < a.n_grid; m++)
            t.fits[c * cells + (long long)g * a.n_grid + m] =
                local_linear(yc, d->x, d->n, a.grid[m], h);
        if (!a.given_variances)
            t.variance[c * a.ng + g] = residual_variance(yc, d->x, d->n, h);
    }
}

// Column 0's variances and, when asked for, its fits at bandwidth i.
void write_column_zero(const call &a, const tables &t, int i)
{
    for (int g = 0; g < a.ng; g++) {
        if (!a.given_variances && a.variances)
            a.variances[g + a.ng * (long long)i] = t.variance[g];
        if (a.positions)
            for (int m = 0; m < a.n_grid; m++)
                a.fits_out[g + a.ng * (m + (long long)a.n_grid * i)] =
                    t.fits[(long long)g * a.n_grid + m];
    }
}

// What the pair maxima of the columns of one pair and bandwidth read.
struct pair_inputs {
    const double *fit_j, *fit_k;  // column c's fits at grid point m: fit[c * fit_stride + m]
    long long fit_stride;
    const double *var_j, *var_k;  // column c's variance: var[c * var_stride]
    long long var_stride;
    double share_j, share_k;
    const double *density_j, *density_k, *scaling;  // per grid point
    const int *masked;  // the marked grid points
    int n_masked;
    double scale, corr;
};

#if defined(__x86_64__) || defined(__amd64__)
#define PAIR_ROOT __builtin_ia32_sqrtpd
#else
static inline dpair pair_root(dpair v)
{
    dpair r = {root(v[0]), root(v[1])};
    return r;
}
#define PAIR_ROOT pair_root
#endif
#define PAIR_NAME pair_maxima_pairs
#define PAIR_VECTOR dpair
#define PAIR_SPLAT pair_of
#define PAIR_TARGET
#include "pair_lanes.inc"
#undef PAIR_NAME
#undef PAIR_VECTOR
#undef PAIR_SPLAT
#undef PAIR_TARGET
#undef PAIR_ROOT

#ifdef WIDE_LANES
#define PAIR_NAME pair_maxima_quads
#define PAIR_VECTOR dquad
#define PAIR_SPLAT quad_of
#define PAIR_TARGET WIDE_TARGET
#define PAIR_ROOT __builtin_ia32_sqrtpd256
#include "pair_lanes.inc"

WIDE_TARGET int wide_pair_maxima(const pair_inputs &in, int columns, double *best)
{
    const int done = pair_maxima_quads(in, columns, best);
    WIDE_LEAVE();
    return done;
}
#endif

// The maxima of as many columns as the lanes take (best[c], c < the count
// returned); the rest are left to the caller.
int pair_maxima(const pair_inputs &in, int columns, bool wide, double *best)
{
#ifdef WIDE_LANES
    if (wide)
        return wide_pair_maxima(in, columns, best);
#else
    (void)wide;
#endif
    return pair_maxima_pairs(in, columns, best);
}

// The pairs' statistics of the batch at bandwidth i (and, for column 0 when
// asked for, the per-position values), by multiscale_stat's formula and
// running maxima over the marked grid points.
void pair_statistics(const call &a, const tables &t, int i, double h, int c0, int columns)
{
    const int ng = a.ng, n_grid = a.n_grid, np = a.n_pairs;
    const long long cells = (long long)ng * n_grid;
    const double scale = root(count_as_double(a.nt) * h), corr = a.corrections[i];
    int p = 0;
    for (int j = 0; j < ng - 1; j++) {
        for (int k = j + 1; k < ng; k++, p++) {
            int masked = 0;
            for (int m = 0; m < n_grid; m++)
                if (a.mask[p + (long long)np * (m + (long long)n_grid * i)])
                    t.masked[masked++] = m;
            const long long row_j = (long long)j * n_grid, row_k = (long long)k * n_grid;
            const double *fj = t.fits + row_j, *fk = t.fits + row_k;
            const double *dj = t.density + row_j, *dk = t.density + row_k;
            if (a.given_variances) {
                // The same denominators for every column.
                const double a_j = variance_per_share(a.variances[j + ng * (long long)i], t.share[j]);
                const double a_k = variance_per_share(a.variances[k + ng * (long long)i], t.share[k]);
                for (int m = 0; m < n_grid; m++)
                    t.root_rad[m] = pair_root_radius(a_j, a_k, dj[m], dk[m], t.scaling[m]);
            }
            // Each column's own variances: the maxima in vector lanes, as
            // many columns as they take.
            int in_lanes = 0;
            if (!a.given_variances && masked > 0) {
                const pair_inputs in = {fj, fk, cells, t.variance + j, t.variance + k, ng,
                                        t.share[j], t.share[k], dj, dk, t.scaling,
                                        t.masked, masked, scale, corr};
                in_lanes = pair_maxima(in, columns, t.wide, t.best);
            }
            for (int c = 0; c < columns; c++) {
                const double *cj = fj + c * cells, *ck = fk + c * cells;
                double a_j = 0.0, a_k = 0.0;
                if (!a.given_variances) {
                    a_j = variance_per_share(t.variance[c * ng + j], t.share[j]);
                    a_k = variance_per_share(t.variance[c * ng + k], t.share[k]);
                }
                auto root_radius = [&](int m) {
                    return a.given_variances
                        ? t.root_rad[m]
                        : pair_root_radius(a_j, a_k, dj[m], dk[m], t.scaling[m]);
                };
                if (c == 0 && c0 == 0 && a.positions) {
                    for (int m = 0; m < n_grid; m++) {
                        const double num = pair_difference(scale, cj[m], ck[m]);
                        const double den = root_radius(m);
                        const long long e = p + (long long)np * (m + (long long)n_grid * i);
                        a.normalised[e] = num / den;
                        a.std_error[e] = den / scale;
                    }
                }
                if (masked == 0)
                    continue;
                double best = c < in_lanes ? t.best[c] : 0.0;
                for (int q = 0; q < masked && c >= in_lanes; q++) {
                    const int m = t.masked[q];
                    const double v =
                        pair_value(pair_difference(scale, cj[m], ck[m]), root_radius(m), corr);
                    if (q == 0 || v > best)
                        best = v;
                }
                double *cell = &a.stat[p + (long long)np * (c0 + c)];
                if (!t.started[p] || best > *cell)
                    *cell = best;
            }
            if (masked > 0)
                t.started[p] = 1;
        }
    }
}

// One batch of columns [c0, c0 + columns) through every bandwidth.
void run_batch(const call &a, const tables &t, int c0, int columns)
{
    if (!a.drawn)
        transpose_batch(a, t, c0, columns);
    for (int p = 0; p < a.n_pairs; p++)
        t.started[p] = 0;
    const double interior = interior_scaling();
    for (int i = 0; i < a.nb; i++) {
        const double h = a.bandwidths[i];
        const bool usable = h > 0.0 && is_finite(h);
        for (int m = 0; m < a.n_grid; m++) {
            t.scaling[m] = boundary_scaling(a.grid[m], h, interior);
            t.mass[m] = usable ? kernel_mass(a.grid[m], h) : 0.0;
        }
        for (int g = 0; g < a.ng; g++) {
            grid_fits(a, t, g, h, columns);
            if (!a.given_variances)
                residual_variances(a, t, g, h, c0, columns);
            plain_columns(a, t, g, h, c0, columns);
            t.share[g] = (double)((float)t.design[g].n / (float)a.nt);  // a single-precision quotient
        }
        if (c0 == 0)
            write_column_zero(a, t, i);
        pair_statistics(a, t, i, h, c0, columns);
    }
}

// The arguments both entry routines share, read once; the responses, the
// variance mode and the outputs beyond stat are the caller's to set.
call shared_arguments(const double *x, const int *group_sizes, const int *n_total,
                      const int *n_groups, const double *grid, const double *bandwidths,
                      const int *n_grid, const int *n_bandwidths, const double *corrections,
                      const int *n_columns, const int *position_mask, double *stat)
{
    call a = {};
    a.x = x;
    a.sizes = group_sizes;
    a.nt = *n_total;
    a.stride = a.nt > 0 ? a.nt : 0;
    a.ng = *n_groups;
    a.n_grid = *n_grid > 0 ? *n_grid : 0;
    a.nb = *n_bandwidths > 0 ? *n_bandwidths : 0;
    a.n_columns = *n_columns;
    a.n_pairs = a.ng > 0 ? a.ng * (a.ng - 1) / 2 : 0;
    a.grid = grid;
    a.bandwidths = bandwidths;
    a.corrections = corrections;
    a.mask = position_mask;
    a.stat = stat;
    return a;
}

// Every batch of columns through run_batch, the statistics NaN before (a
// pair without a marked position keeps it); prepare(c0, columns) readies
// the batch's responses.
template <class Prepare> void run_batches(call &a, const tables &t, Prepare prepare)
{
    const double nan = __builtin_nan("");
    for (long long e = 0; e < (long long)a.n_pairs * a.n_columns; e++)
        a.stat[e] = nan;
    for (int c0 = 0; c0 < a.n_columns; c0 += t.batch) {
        const int columns = a.n_columns - c0 < t.batch ? a.n_columns - c0 : t.batch;
        prepare(c0, columns);
        run_batch(a, t, c0, columns);
    }
}

}  // namespace

// Pairwise multiscale statistics of n_columns response vectors y (n_total
// rows each, column-major) on one grouped design: for column c and the pair
// (j, k), j < k, in the order (0,1), (0,2), ..., (1,2), ..., the statistic
// goes to stat[p + n_pairs * c]. It is the running maximum of
// |T_jk(t_m, h_i)| - corrections[i] over the positions (m, i) that
// position_mask[p + n_pairs * (m + n_grid * i)] marks, by the rule of
// multiscale_stat: within a bandwidth the first marked grid point
// initialises and a later value replaces only if strictly greater; across
// bandwidths the first one with a marked position initialises. A pair
// without a marked position gets NaN. With every position marked a column's
// statistics are those of multiscale_stat on that column, bit for bit.
//
// variance_mode 0: each column's own residual variances, with the bits of
// sigma; column 0's go to variances (n_groups x n_bandwidths, group
// fastest). 2: each column's own by running window sums (window_moments.h),
// in time linear in the group size and sigma's to rounding (so a column's
// statistics are multiscale_stat's to rounding, and those that its own
// variances give when given, bit for bit); column 0's go to variances.
// Otherwise they are read from variances and serve every column.
//
// want_positions nonzero: for column 0, at every grid point and bandwidth,
// the fits of the groups (fits, group fastest), and for every pair the signed
// normalised difference num / sqrt(rad) (normalised) and sqrt(rad) / sqrt(n h)
// (std_error), pair fastest. Zero leaves the three untouched.
//
// Group layout as multiscale_stat's: the groups lie one after the other in
// the n_total rows of each column and in x; a negative size is an empty
// group that does not move the groups after it, and a group reaching past
// n_total is cut there.
//
// n_groups <= 0 or n_columns <= 0 writes nothing. A failed allocation (or
// scratch larger than any object can be) sets every output the call would
// write to NaN. The arithmetic runs in the default floating-point mode
// whatever the caller's (float_mode.h).
EXPORTED void resample_stat(const double *y, const double *x, const int *group_sizes,
                            const int *n_total, const int *n_groups, const double *grid,
                            const double *bandwidths, const int *n_grid,
                            const int *n_bandwidths, const double *corrections,
                            const int *n_columns, const int *position_mask,
                            const int *variance_mode, double *variances, double *stat,
                            const int *want_positions, double *fits, double *normalised,
                            double *std_error)
{
    const float_mode mode = float_mode_enter();
    call a = shared_arguments(x, group_sizes, n_total, n_groups, grid, bandwidths, n_grid,
                              n_bandwidths, corrections, n_columns, position_mask, stat);
    if (a.ng <= 0 || a.n_columns <= 0) {
        float_mode_leave(mode);
        return;
    }
    a.y = y;
    a.given_variances = *variance_mode != 0 && *variance_mode != 2;
    a.running = *variance_mode == 2;
    a.variances = variances;
    a.positions = *want_positions != 0;
    a.fits_out = fits;
    a.normalised = normalised;
    a.std_error = std_error;

    tables t;
    if (!take_tables(&t, x, group_sizes, a.nt, a.ng, a.n_grid, a.n_columns, !a.given_variances,
                     a.running)) {
        write_missing(a);
        float_mode_leave(mode);
        return;
    }
    run_batches(a, t, [](int, int) {});
    release_tables(&t);
    float_mode_leave(mode);
}

// The wild bootstrap's statistics: resample_stat's pairwise statistics
// (variance_mode 2, each column's own residual variances by running sums)
// of n_columns resamples centre + scale * v, drawn here. Observation j of
// resample c takes the multiplier v of its unit, unit[j] in 1 .. n_units,
// from the resample's key (keys[2c] * 2^32 + keys[2c + 1], whole numbers in
// [0, 2^32); multipliers.h), so each resample depends on its own key alone.
// The other arguments and stat are resample_stat's. want_responses nonzero:
// the resamples also go to responses (n_total x n_columns), from which
// resample_stat (variance_mode 2) gives the same statistics bit for bit.
//
// n_total, n_groups or n_columns <= 0 writes nothing. A resample whose key
// is out of range has NaN responses, so NaN statistics (the plain
// estimators' outcome). A unit out of range, or a failed allocation, sets
// stat (and responses when asked for) to NaN. The arithmetic runs in the
// default floating-point mode whatever the caller's.
EXPORTED void bootstrap_stat(const double *centre, const double *scale, const int *unit,
                             const int *n_units, const double *keys, const double *x,
                             const int *group_sizes, const int *n_total, const int *n_groups,
                             const double *grid, const double *bandwidths, const int *n_grid,
                             const int *n_bandwidths, const double *corrections,
                             const int *n_columns, const int *position_mask, double *stat,
                             const int *want_responses, double *responses)
{
    const float_mode mode = float_mode_enter();
    call a = shared_arguments(x, group_sizes, n_total, n_groups, grid, bandwidths, n_grid,
                              n_bandwidths, corrections, n_columns, position_mask, stat);
    if (a.nt <= 0 || a.ng <= 0 || a.n_columns <= 0) {
        float_mode_leave(mode);
        return;
    }
    a.running = true;
    const bool keep = *want_responses != 0;
    const int units = *n_units;

    tables t;
    double *w = nullptr, *buffer = nullptr, *redraw = nullptr;
    bool taken = units_in_range(unit, a.nt, units) && take_tables(&t, x, group_sizes, a.nt, a.ng, a.n_grid, a.n_columns,
                                      true, true);
    // Without want_responses the resamples are drawn `sub` columns at a
    // time (draw_batch) into the residual table, which is free then and
    // holds them where it is large enough (two equal groups: 16 columns),
    // else into a table of their own.
    const int sub = 8;
    const long long in_residual = taken ? largest_group(group_sizes, a.ng, a.nt) * t.step : 0;
    const bool own_table = !keep && in_residual < (long long)a.nt * sub;
    if (taken) {
        w = take_doubles(units);
        buffer = keep ? responses : own_table ? take_doubles((long long)a.nt * sub) : t.residual;
        redraw = keep ? nullptr : take_doubles(a.nt);
        if (!w || !buffer || (!keep && !redraw)) {
            // only what was handed out (the allocation tests count every free)
            if (w)
                free(w);
            if (own_table && buffer)
                free(buffer);
            if (redraw)
                free(redraw);
            release_tables(&t);
            taken = false;
        }
    }
    if (!taken) {
        write_missing(a);
        if (keep)
            for (long long e = 0; e < (long long)a.nt * a.n_columns; e++)
                responses[e] = __builtin_nan("");
        float_mode_leave(mode);
        return;
    }
    if (!keep) {
        a.drawn = true;
        a.centre = centre;
        a.scale = scale;
        a.keys = keys;
        a.unit = unit;
        a.n_units = units;
        a.w = w;
        a.redraw = redraw;
    }
    run_batches(a, t, [&](int c0, int columns) {
        if (!keep) {
            draw_batch(a, t, c0, columns, sub, buffer);
            return;
        }
        double *y = responses + (long long)c0 * a.nt;
        fill_responses(centre, scale, unit, units, keys, a.nt, c0, columns, w, y);
        a.y = y;
        a.y_first = c0;
    });
    free(w);
    if (own_table)
        free(buffer);
    if (!keep)
        free(redraw);
    release_tables(&t);
    float_mode_leave(mode);
}
