// curve_contrast: the pairwise multiscale statistic comparing the regression
// curves of several groups, and the building blocks it is made of.

#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/group_layout.h"
#include "../common/kernel.h"
#include "../common/wide_lanes.h"
#include "curve_contrast.h"
#include "estimators.h"
#include "group_tables.h"
#include "stat_scratch.h"

// Every exported routine computes in the default floating-point mode
// (float_mode.h), whatever its caller's.
#include "../common/epanc_routine.inc"
#include "../common/awert_routine.inc"

EXPORTED double m_ll(const double *y, const double *x, int n, double point, double h)
{
    const float_mode mode = float_mode_enter();
    const double r =
        float_mode_value(local_linear(y, x, n, float_mode_value(point), float_mode_value(h)));
    float_mode_leave(mode);
    return r;
}

EXPORTED double dens(const double *x, int n, double point, double h)
{
    const float_mode mode = float_mode_enter();
    const double r =
        float_mode_value(design_density(x, n, float_mode_value(point), float_mode_value(h)));
    float_mode_leave(mode);
    return r;
}

EXPORTED double sigma(const double *y, const double *x, int n, double h)
{
    const float_mode mode = float_mode_enter();
    const double r = float_mode_value(residual_variance(y, x, n, float_mode_value(h)));
    float_mode_leave(mode);
    return r;
}

EXPORTED double ker_scaling(double point, double h)
{
    const float_mode mode = float_mode_enter();
    const double r =
        float_mode_value(kernel_scaling(float_mode_value(point), float_mode_value(h)));
    float_mode_leave(mode);
    return r;
}

// Matrix of pairwise multiscale statistics. For groups j < k the element at
// row k, column j (index k + j * n_groups) is the maximum over bandwidths h_i
// and grid points t_m of
//     |sqrt(n h) (m_j - m_k) / sqrt((s2_j / p_j / f_j + s2_k / p_k / f_k) S)| - c_i
// with the local linear fits m, design densities f, residual variances s2,
// group shares p and kernel scaling S at (t_m, h_i). The diagonal and the
// upper triangle are 0.0.
//
// Running maxima: the first value initialises, a later one replaces only if
// strictly greater, so a NaN in first place sticks and a later NaN is skipped.
// The first bandwidth's pair maximum is stored unconditionally.
//
// Every value has the bits of the estimators m_ll, dens, sigma and
// ker_scaling called on each group as a whole. A group of finite values at a
// positive finite bandwidth is evaluated by the window route (group_tables.h):
// its design points are sorted once per call, and each sum visits only the
// observations that can lie inside the window, in original index order. Any
// other group or bandwidth goes through the plain estimators.
//
// Two outcomes carry no statistic and are reported as NaN:
//  - n_grid <= 0 with a bandwidth: no grid point gives a value, so each
//    pair's element is NaN (the diagonal stays 0.0);
//  - a failed allocation: all n_groups^2 elements are NaN, the diagonal
//    included, which no completed call produces.
// n_groups <= 0 writes nothing.
//
// Group layout: the groups lie one after the other in y and x, which hold
// n_total values. A negative size is an empty group and does not move the
// groups after it; the observations past n_total are absent, so a group that
// reaches past n_total is cut there, and the groups after it are empty. A
// group's size, in its estimators and its share alike, is what is left of it
// (group_size), so no count reads or writes outside the vectors passed.
EXPORTED void multiscale_stat(const double *y, const double *x, const int *group_sizes,
                              const int *n_total, const int *n_groups, const double *grid,
                              const double *bandwidths, const int *n_grid,
                              const int *n_bandwidths, const double *corrections,
                              double *stat_matrix)
{
    const float_mode mode = float_mode_enter();
    const int ng = *n_groups;
    if (ng <= 0) {
        float_mode_leave(mode);
        return;
    }
    const int nt = *n_total, n_points = *n_grid, nb = *n_bandwidths;
    const long long cells = (long long)ng * ng;

    // The sorted design points of all groups side by side, n_total of them;
    // the other per-observation tables serve one group at a time.
    const long long rows = nt > 0 ? nt : 0;
    const long long largest = largest_group(group_sizes, ng, nt);

    stat_scratch tables;
    if (!take_stat_scratch(stat_scratch_sizes_of(rows, largest, ng, n_points), &tables)) {
        for (long long e = 0; e < cells; e++)
            stat_matrix[e] = __builtin_nan("");
        float_mode_leave(mode);
        return;
    }
    double *const *table = tables.table;
    double *data_fits = table[DATA_FITS], *sorted = table[SORTED_X], *share = table[SHARE];
    double *fit = table[FIT], *density = table[DENSITY], *variance = table[VARIANCE];
    double *scaling = table[SCALING], *mass = tables.mass;
    unsigned long long *marks = tables.marks;
    int *order = tables.order, *list = tables.list;
    const window_scratch scratch = {list, data_fits, tables.u_store, wide_lanes_usable()};

    for (long long e = 0; e < cells; e++)
        stat_matrix[e] = 0.0;

    int offset = 0;
    for (int g = 0; g < ng; g++) {
        const int n = group_size(group_sizes[g], offset, nt);
        if (n > 0 && group_is_finite(y + offset, x + offset, n))
            sort_design(x + offset, n, sorted + offset, order + offset, list);
        offset += n;
    }

    const double total = count_as_double(nt), interior = interior_scaling();
    for (int i = 0; i < nb; i++) {
        const double h = bandwidths[i], c = corrections[i];
        const bool windowed = h > 0.0 && is_finite(h);
        for (int m = 0; m < n_points; m++) {
            scaling[m] = boundary_scaling(grid[m], h, interior);
            if (windowed)
                mass[m] = kernel_mass(grid[m], h);
        }

        offset = 0;
        for (int g = 0; g < ng; g++) {
            const int n = group_size(group_sizes[g], offset, nt);
            const long long row = (long long)g * n_points;
            const group_rows r = {fit + row, density + row, variance + g};
            if (windowed && n > 0 && group_is_finite(y + offset, x + offset, n)) {
                const window_index w = {x + offset, sorted + offset, order + offset, n, marks};
                group_tables_fast(y + offset, &w, grid, n_points, h, mass, scratch, r);
            } else {
                group_tables_plain(y + offset, x + offset, n, grid, n_points, h, r);
            }
            share[g] = (double)((float)n / (float)nt);  // a single-precision quotient
            offset += n;
        }

        const double scale = root(total * h);
        for (int j = 0; j < ng - 1; j++) {
            for (int k = j + 1; k < ng; k++) {
                const double a_j = variance_per_share(variance[j], share[j]);
                const double a_k = variance_per_share(variance[k], share[k]);
                double best = __builtin_nan("");  // stays NaN without grid points
                const double *fit_j = fit + (long long)j * n_points;
                const double *fit_k = fit + (long long)k * n_points;
                const double *density_j = density + (long long)j * n_points;
                const double *density_k = density + (long long)k * n_points;
                for (int m = 0; m < n_points; m++) {
                    const double v = pair_value(
                        pair_difference(scale, fit_j[m], fit_k[m]),
                        pair_root_radius(a_j, a_k, density_j[m], density_k[m], scaling[m]), c);
                    if (m == 0 || v > best)
                        best = v;
                }
                double *cell = &stat_matrix[k + (long long)j * ng];
                if (i == 0 || best > *cell)
                    *cell = best;
            }
        }
    }

    release_stat_scratch(&tables);
    float_mode_leave(mode);
}
