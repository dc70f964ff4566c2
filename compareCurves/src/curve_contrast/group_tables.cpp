// A group's fits, densities and residual variance at one bandwidth. The fast
// route evaluates FIT_LANES points at a time over the candidates of their
// joint window; every value keeps the bits of the plain estimators.

#include "group_tables.h"

#include "../common/arithmetic.h"
#include "estimators.h"
#include "window_fit.h"

bool group_is_finite(const double *y, const double *x, int n)
{
    bool finite = true;
    for (int i = 0; i < n; i++)
        finite = finite && is_finite(y[i]) && is_finite(x[i]);
    return finite;
}

void group_tables_plain(const double *y, const double *x, int n, const double *grid,
                        int n_grid, double h, group_rows rows)
{
    for (int m = 0; m < n_grid; m++) {
        rows.fit[m] = local_linear(y, x, n, grid[m], h);
        rows.density[m] = design_density(x, n, grid[m], h);
    }
    *rows.variance = residual_variance(y, x, n, h);
}

namespace {

// Evaluation points waiting to be fitted together: up to FIT_LANES design
// points, which lie close together in sorted order, or GRID_LANES grid
// points, which may lie far apart and so widen the joint window.
enum { GRID_LANES = 4 };

struct batch {
    double t[FIT_LANES];
    int size;
};

// Fits the batch over the candidates of its joint window. Unused lanes
// repeat the last point.
void fit_batch(const double *y, const window_index *w, double h, batch *b, bool with_density,
               window_scratch scratch, lane_results *r)
{
    for (int l = b->size; l < FIT_LANES; l++)
        b->t[l] = b->t[b->size - 1];
    double low = b->t[0], high = b->t[0];
    for (int l = 1; l < b->size; l++) {
        low = b->t[l] < low ? b->t[l] : low;
        high = b->t[l] > high ? b->t[l] : high;
    }
    int begin, end;
    window_run(w, low, high, h, &begin, &end);
    const int count = window_list(w, begin, end, scratch.list);
    fit_lanes(y, w->x, w->n, scratch.list, count, b->t, b->size, with_density, scratch.wide, h,
              w->sorted[0], w->sorted[w->n - 1], scratch.u_store, r);
}

// The fit of lane l: the lane's own value where its skipped terms are
// zeros, otherwise the plain estimate over the whole group.
double lane_fit(const double *y, const window_index *w, double h, const batch &b,
                const lane_results &r, int l)
{
    return r.fit_exact[l] ? r.fit[l] : local_linear(y, w->x, w->n, b.t[l], h);
}

}  // namespace

// Fits at the design points in [0, 1], which form one run of the sorted
// order, taken in sorted order so that neighbouring points share their
// windows; the squared residuals are then summed in original index order.
double residual_variance_fast(const double *y, const window_index *w, double h,
                              window_scratch scratch)
{
    const int n = w->n;
    const double *x = w->x;
    double *data_fits = scratch.data_fits;
    lane_results r;
    batch b;
    int p = 0;
    while (p < n && !(w->sorted[p] >= 0.0))
        p++;
    while (p < n && w->sorted[p] <= 1.0) {
        const int first = p;
        for (b.size = 0; b.size < FIT_LANES && p < n && w->sorted[p] <= 1.0; p++)
            b.t[b.size++] = w->sorted[p];
        fit_batch(y, w, h, &b, false, scratch, &r);
        for (int l = 0; l < b.size; l++)
            data_fits[w->order[first + l]] = lane_fit(y, w, h, b, r, l);
    }
    double q = 0.0;
    int residuals = 0;
    for (int i = 0; i < n; i++) {
        if (x[i] >= 0.0 && x[i] <= 1.0) {
            const double e = y[i] - data_fits[i];
            q += e * e;
            residuals++;
        }
    }
    return q / count_as_double(residuals);
}

void group_tables_fast(const double *y, const window_index *w, const double *grid, int n_grid,
                       double h, const double *mass, window_scratch scratch, group_rows rows)
{
    const int n = w->n;
    const double *x = w->x;
    lane_results r;

    // Grid points, GRID_LANES at a time; a point that is not finite by the
    // plain estimators.
    batch b;
    int slot[GRID_LANES];
    b.size = 0;
    for (int m = 0; m <= n_grid; m++) {
        if (m < n_grid && !is_finite(grid[m])) {
            rows.fit[m] = local_linear(y, x, n, grid[m], h);
            rows.density[m] = design_density(x, n, grid[m], h);
            continue;
        }
        if (m < n_grid) {
            slot[b.size] = m;
            b.t[b.size++] = grid[m];
        }
        if (b.size == GRID_LANES || (m == n_grid && b.size > 0)) {
            fit_batch(y, w, h, &b, true, scratch, &r);
            for (int l = 0; l < b.size; l++) {
                rows.fit[slot[l]] = lane_fit(y, w, h, b, r, l);
                rows.density[slot[l]] = density_from_sum(r.kernel_sum[l], n, h, mass[slot[l]]);
            }
            b.size = 0;
        }
    }

    *rows.variance = residual_variance_fast(y, w, h, scratch);
}
