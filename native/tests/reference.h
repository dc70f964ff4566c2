// The plain algorithms of the entry routines, composed from the libraries'
// exported building blocks step by step. Tests, benchmarks and fuzzers use
// them as the expectation that a faster entry routine must match bit for bit.
// Compiled with the same floating-point flags as the libraries.
#ifndef TESTS_REFERENCE_H
#define TESTS_REFERENCE_H

#include "routines.h"

#include <cmath>
#include <limits>
#include <vector>

struct BuildingBlocks {
    LocalLinearFn *m_ll;
    DensityFn *dens;
    VarianceFn *sigma;
    ScalingFn *ker_scaling;
};

// The kernel, written independently of the libraries' own, as the
// expectation for tests that recompute an estimator step by step.
inline double reference_kernel(double u)
{
    return u > 1 ? 0.0 : u < -1 ? 0.0 : 0.75 * (1.0 - u * u);
}

inline double reference_abs(double v)
{
    return v < 0.0 ? -v : v;
}

// The number of observations of each group: the groups follow one another
// in vectors of n_total values; a negative size is an empty group that takes
// no place, and a group reaching past the end of the vectors is cut there.
inline std::vector<int> reference_group_sizes(const int *group_sizes, int n_groups, int n_total)
{
    std::vector<int> sizes;
    long long end = 0;
    for (int g = 0; g < n_groups; g++) {
        long long n = group_sizes[g] > 0 ? group_sizes[g] : 0;
        if (end + n > n_total)
            n = n_total > end ? n_total - end : 0;
        sizes.push_back((int)n);
        end += n;
    }
    return sizes;
}

// multiscale_stat by its formula: per bandwidth the scaling, per group the
// fits, densities and variance, then the pairs with their running maxima.
// n_grid <= 0 with a bandwidth stores NaN for every pair.
inline void reference_multiscale_stat(const BuildingBlocks &b, const double *y, const double *x,
                                      const int *group_sizes, int n_total, int n_groups,
                                      const double *grid, const double *bandwidths, int n_grid,
                                      int n_bandwidths, const double *corrections,
                                      double *stat_matrix)
{
    if (n_groups <= 0)
        return;
    const std::vector<int> sizes = reference_group_sizes(group_sizes, n_groups, n_total);
    for (int e = 0; e < n_groups * n_groups; e++)
        stat_matrix[e] = 0.0;
    const int points = n_grid > 0 ? n_grid : 0;
    const double F = (double)(float)n_total;
    for (int i = 0; i < n_bandwidths; i++) {
        const double h = bandwidths[i], c = corrections[i];
        std::vector<double> scaling(points), fit((size_t)n_groups * points),
            density((size_t)n_groups * points), variance(n_groups), share(n_groups);
        for (int m = 0; m < points; m++)
            scaling[m] = b.ker_scaling(grid[m], h);
        int offset = 0;
        for (int g = 0; g < n_groups; g++) {
            const int n = sizes[g];
            const std::vector<double> yg(y + offset, y + offset + n);
            const std::vector<double> xg(x + offset, x + offset + n);
            for (int m = 0; m < points; m++) {
                fit[(size_t)g * points + m] = b.m_ll(yg.data(), xg.data(), n, grid[m], h);
                density[(size_t)g * points + m] = b.dens(xg.data(), n, grid[m], h);
            }
            variance[g] = b.sigma(yg.data(), xg.data(), n, h);
            share[g] = (double)((float)n / (float)n_total);
            offset += n;
        }
        for (int j = 0; j < n_groups - 1; j++) {
            for (int k = j + 1; k < n_groups; k++) {
                const double a_j = variance[j] / share[j], a_k = variance[k] / share[k];
                double best = std::numeric_limits<double>::quiet_NaN();
                for (int m = 0; m < points; m++) {
                    const double root = std::sqrt(F * h);
                    const double num = root * (fit[(size_t)j * points + m] - fit[(size_t)k * points + m]);
                    const double rad = (a_j / density[(size_t)j * points + m] +
                                        a_k / density[(size_t)k * points + m]) * scaling[m];
                    const double v = reference_abs(num / std::sqrt(rad)) - c;
                    if (m == 0 || v > best)
                        best = v;
                }
                double &cell = stat_matrix[k + j * n_groups];
                if (i == 0 || best > cell)
                    cell = best;
            }
        }
    }
}

// cov_matrix: cov_val below the diagonal, column's pair first.
inline void reference_cov_matrix(CovValFn *cov_val, const double *points, const double *widths,
                                 int n_pairs, double *cov_out)
{
    for (int c = 0; c + 1 < n_pairs; c++)
        for (int r = c + 1; r < n_pairs; r++)
            cov_out[r + c * n_pairs] = cov_val(points[c], points[r], widths[c], widths[r]);
}

// peak_draw as a plain scalar loop.
inline void reference_peak_draw(const double *draws, int n_groups, int n_points,
                                const double *corrections, double *max_plain,
                                double *max_corrected)
{
    double plain = 0.0, corrected = 0.0;
    for (int i = 0; i + 1 < n_groups; i++)
        for (int j = i + 1; j < n_groups; j++)
            for (int k = 0; k < n_points; k++) {
                const double a = reference_abs(draws[i * n_points + k] - draws[j * n_points + k]);
                if (a > plain)
                    plain = a;
                if (a - corrections[k] > corrected)
                    corrected = a - corrections[k];
            }
    *max_plain = plain;
    *max_corrected = corrected;
}

#endif
