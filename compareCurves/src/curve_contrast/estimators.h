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

#endif
