// fit_inflation: how far the variance of each group's local linear fit at a
// grid point exceeds the variance that the pairwise statistic's
// normalisation assumes for it, for errors of equal variance.
//
// The fit at t is sum(w_j y_j) / sum(w_j) over the group's observations in
// the window, with the weights w_j = K(u_j) (s2 - u_j s1), u_j = (t - x_j) / h,
// of m_ll; its variance is sigma^2 sum(w_j^2) / (sum w_j)^2. The
// normalisation takes sigma^2 S(t, h) / (n h f(t)), with f the group's
// boundary-corrected design density (dens) and S the kernel scaling
// (ker_scaling). Their ratio
//
//     rho(t, h) = (sum(w_j^2) / (sum w_j)^2) * (f(t) n h) / S(t, h)
//
// is near 1 where the window is well filled and grows without bound where
// the window's design points sit at one side of t or in a tight bunch, so
// that the line through them is extrapolated to t.
//
// Special cases: rho is +Inf where the fit is not a weighted mean of the
// group's own data: an empty group or window, a group with a design point
// that is not finite, a bandwidth that is not positive and finite, a grid
// point that is not finite, a weight sum that is not positive, or a ratio
// that is not finite. A failed allocation sets every cell to NaN.

#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/group_layout.h"
#include "../common/heap.h"
#include "../common/kernel.h"
#include "../curve_contrast/estimators.h"
#include "../curve_contrast/window_index.h"
#include "resample_stat.h"

namespace {

// True for a group with design points, all of them finite.
bool all_finite(const double *x, int n)
{
    bool finite = n > 0;
    for (int j = 0; j < n; j++)
        finite = finite && is_finite(x[j]);
    return finite;
}

// rho of one group at (t, h), h > 0 and t finite, with mass and scaling the
// kernel mass and scaling there. The window is found by bisection on the
// group's sorted design; every sum takes its terms in ascending original
// index, as m_ll and dens take them (the terms outside the window are zeros).
// list, u and k: scratch for the window's observations, their distances and
// kernel values, as many as the group has.
double inflation_at(const window_index *w, double t, double h, double mass, double scaling,
                    int *list, double *u, double *k)
{
    int begin, end;
    window_run(w, t, t, h, &begin, &end);
    const int count = window_list(w, begin, end, list);
    const double *x = w->x;
    double t1 = 0.0, t2 = 0.0, kernel_sum = 0.0;
    for (int c = 0; c < count; c++) {
        u[c] = (t - x[list[c]]) / h;
        k[c] = kernel_epanc(u[c]);
        local_linear_moments(k[c], u[c], &t1, &t2);
        kernel_sum += k[c];
    }
    const double nf = count_as_double(w->n);
    const double s1 = local_linear_moment(t1, nf, h), s2 = local_linear_moment(t2, nf, h);
    double den = 0.0, squares = 0.0;
    for (int c = 0; c < count; c++) {
        const double wt = local_linear_weight(k[c], u[c], s1, s2);
        den += wt;
        squares += wt * wt;
    }
    const double inf = __builtin_inf();
    if (!(den > 0.0))
        return inf;
    const double f = density_from_sum(kernel_sum, w->n, h, mass);
    const double rho = ((squares / (den * den)) * ((f * nf) * h)) / scaling;
    return is_finite(rho) ? rho : inf;
}

}  // namespace

// rho for group g at grid point m and bandwidth i goes to
// inflation[m + n_grid * (i + n_bandwidths * g)]: grid point fastest, then
// bandwidth, then group. Group layout as multiscale_stat's (group_layout.h).
// n_groups, n_grid or n_bandwidths <= 0 writes nothing. The arithmetic runs
// in the default floating-point mode whatever the caller's (float_mode.h).
EXPORTED void fit_inflation(const double *x, const int *group_sizes, const int *n_total,
                            const int *n_groups, const double *grid, const double *bandwidths,
                            const int *n_grid, const int *n_bandwidths, double *inflation)
{
    const int nt = *n_total, ng = *n_groups, n_grid_ = *n_grid, nb = *n_bandwidths;
    if (ng <= 0 || n_grid_ <= 0 || nb <= 0)
        return;
    const float_mode mode = float_mode_enter();
    const long long cells = (long long)n_grid_ * nb, outputs = cells * ng;
    const long long rows = nt > 0 ? nt : 0, largest = largest_group(group_sizes, ng, nt);
    const long long words = (largest + 63) / 64;

    // One block of 8-byte cells: each group's design in ascending order, the
    // kernel mass and scaling at each grid point, a window's distances and
    // kernel values, the window marks, then the ints: each group's order, and
    // a window's list (also the sort's work space).
    double *block = take_doubles(rows + 2LL * n_grid_ + 2 * largest + words +
                                 (rows + largest + 1) / 2);
    if (!block) {
        const double nan = __builtin_nan("");
        for (long long e = 0; e < outputs; e++)
            inflation[e] = nan;
        float_mode_leave(mode);
        return;
    }
    double *sorted = block, *mass = block + rows, *scaling = mass + n_grid_;
    double *u = scaling + n_grid_, *k = u + largest;
    unsigned long long *marks = (unsigned long long *)(k + largest);
    int *order = (int *)(marks + words), *list = order + rows;
    for (long long e = 0; e < words; e++)
        marks[e] = 0;

    const double inf = __builtin_inf(), interior = interior_scaling();
    for (long long e = 0; e < outputs; e++)
        inflation[e] = inf;
    for (int g = 0, offset = 0; g < ng; g++) {
        const int n = group_size(group_sizes[g], offset, nt);
        if (all_finite(x + offset, n))
            sort_design(x + offset, n, sorted + offset, order + offset, list);
        offset += n;
    }
    for (int i = 0; i < nb; i++) {
        const double h = bandwidths[i];
        if (!(h > 0.0 && is_finite(h)))
            continue;
        for (int m = 0; m < n_grid_; m++) {
            if (is_finite(grid[m])) {
                mass[m] = kernel_mass(grid[m], h);
                scaling[m] = boundary_scaling(grid[m], h, interior);
            }
        }
        for (int g = 0, offset = 0; g < ng; g++) {
            const int n = group_size(group_sizes[g], offset, nt);
            const double *xg = x + offset;
            const window_index w = {xg, sorted + offset, order + offset, n, marks};
            offset += n;
            if (!all_finite(xg, n))
                continue;
            double *out = inflation + cells * g + (long long)n_grid_ * i;
            for (int m = 0; m < n_grid_; m++)
                if (is_finite(grid[m]))
                    out[m] = inflation_at(&w, grid[m], h, mass[m], scaling[m], list, u, k);
        }
    }
    free(block);
    float_mode_leave(mode);
}
