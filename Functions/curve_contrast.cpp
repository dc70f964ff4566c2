// curve_contrast: the pairwise multiscale statistic comparing the regression
// curves of several groups, and the building blocks it is made of.

#include "estimators.h"
#include "export.h"
#include "heap.h"
#include "kernel.h"

EXPORTED double epanc(double u)
{
    return kernel_epanc(u);
}

EXPORTED double awert(double v)
{
    return abs_rule(v);
}

EXPORTED double m_ll(const double *y, const double *x, int n, double point, double h)
{
    return local_linear(y, x, n, point, h);
}

EXPORTED double dens(const double *x, int n, double point, double h)
{
    return design_density(x, n, point, h);
}

EXPORTED double sigma(const double *y, const double *x, int n, double h)
{
    return residual_variance(y, x, n, h);
}

EXPORTED double ker_scaling(double point, double h)
{
    return kernel_scaling(point, h);
}

// The scratch tables of one call, taken in this order and released together.
enum { Y_GROUP, X_GROUP, SHARE, FIT, DENSITY, VARIANCE, SCALING, N_TABLES };

// Takes every table or none: after a failure the ones already taken are
// released and false is returned.
static bool take_tables(double *table[N_TABLES], const long long size[N_TABLES])
{
    for (int t = 0; t < N_TABLES; t++) {
        table[t] = take_doubles(size[t]);
        if (!table[t]) {
            while (t > 0)
                free(table[--t]);
            return false;
        }
    }
    return true;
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
// Two outcomes carry no statistic and are reported as NaN:
//  - n_grid <= 0 with a bandwidth: no grid point gives a value, so each
//    pair's element is NaN (the diagonal stays 0.0);
//  - a failed allocation: all n_groups^2 elements are NaN, the diagonal
//    included, which no completed call produces.
// n_groups <= 0 writes nothing.
EXPORTED void multiscale_stat(const double *y, const double *x, const int *group_sizes,
                              const int *n_total, const int *n_groups, const double *grid,
                              const double *bandwidths, const int *n_grid,
                              const int *n_bandwidths, const double *corrections,
                              double *stat_matrix)
{
    const int ng = *n_groups;
    if (ng <= 0)
        return;
    const int nt = *n_total, n_points = *n_grid, nb = *n_bandwidths;
    const int cells = ng * ng;

    double *table[N_TABLES];
    const long long size[N_TABLES] = {nt, nt, ng, (long long)ng * n_points,
                                      (long long)ng * n_points, ng, n_points};
    if (!take_tables(table, size)) {
        for (int e = 0; e < cells; e++)
            stat_matrix[e] = __builtin_nan("");
        return;
    }
    double *y_group = table[Y_GROUP], *x_group = table[X_GROUP], *share = table[SHARE];
    double *fit = table[FIT], *density = table[DENSITY], *variance = table[VARIANCE];
    double *scaling = table[SCALING];

    for (int e = 0; e < cells; e++)
        stat_matrix[e] = 0.0;

    const double total = count_as_double(nt);
    for (int i = 0; i < nb; i++) {
        const double h = bandwidths[i], c = corrections[i];
        for (int m = 0; m < n_points; m++)
            scaling[m] = kernel_scaling(grid[m], h);

        int offset = 0;
        for (int g = 0; g < ng; g++) {
            const int n = group_sizes[g];
            for (int r = 0; r < n; r++) {
                y_group[r] = y[offset + r];
                x_group[r] = x[offset + r];
            }
            for (int m = 0; m < n_points; m++) {
                fit[g * n_points + m] = local_linear(y_group, x_group, n, grid[m], h);
                density[g * n_points + m] = design_density(x_group, n, grid[m], h);
            }
            variance[g] = residual_variance(y_group, x_group, n, h);
            share[g] = (double)((float)n / (float)nt);  // a single-precision quotient
            offset += n;
        }

        const double scale = root(total * h);
        for (int j = 0; j < ng - 1; j++) {
            for (int k = j + 1; k < ng; k++) {
                const double a_j = variance[j] / share[j];
                const double a_k = variance[k] / share[k];
                double best = __builtin_nan("");  // stays NaN without grid points
                for (int m = 0; m < n_points; m++) {
                    const double num = scale * (fit[j * n_points + m] - fit[k * n_points + m]);
                    const double rad = (a_j / density[j * n_points + m] +
                                        a_k / density[k * n_points + m]) * scaling[m];
                    const double v = abs_rule(num / root(rad)) - c;
                    if (m == 0 || v > best)
                        best = v;
                }
                double *cell = &stat_matrix[k + j * ng];
                if (i == 0 || best > *cell)
                    *cell = best;
            }
        }
    }

    for (int t = N_TABLES; t > 0;)
        free(table[--t]);
}
