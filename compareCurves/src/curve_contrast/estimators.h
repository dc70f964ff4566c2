// Estimators of one group's sample (hidden; exported as m_ll, dens, sigma and
// ker_scaling by curve_contrast).
#ifndef ESTIMATORS_H
#define ESTIMATORS_H

#include "../common/arithmetic.h"

double local_linear(const double *y, const double *x, int n, double point, double h);
double design_density(const double *x, int n, double point, double h);
double residual_variance(const double *y, const double *x, int n, double h);
double kernel_scaling(double point, double h);

// Pieces of the above that depend on the point and bandwidth only, for callers
// that evaluate many groups at the same (point, h): the kernel mass inside
// [0, 1] that divides a density, the density from its kernel sum, and the
// scaling split into its constant interior value and the boundary blocks.
double kernel_mass(double t, double h);
double interior_scaling();
double boundary_scaling(double point, double h, double interior);

// ((sum / n) / h) / mass, in this order.
static inline double density_from_sum(double sum, int n, double h, double mass)
{
    return ((sum / count_as_double(n)) / h) / mass;
}

// The pair statistic at one position, written once for multiscale_stat and
// resample_stat: with a_g = variance_g / share_g for each group of the pair,
//     |scale (fit_j - fit_k) / sqrt((a_j / f_j + a_k / f_k) S)| - correction,
// scale = sqrt(n h), f the densities and S the kernel scaling there.
static inline double variance_per_share(double variance, double share)
{
    return variance / share;
}
static inline double pair_difference(double scale, double fit_j, double fit_k)
{
    return scale * (fit_j - fit_k);
}
static inline double pair_root_radius(double a_j, double a_k, double density_j, double density_k,
                                      double scaling)
{
    return root((a_j / density_j + a_k / density_k) * scaling);
}
static inline double pair_value(double difference, double root_radius, double correction)
{
    return abs_rule(difference / root_radius) - correction;
}

#endif
