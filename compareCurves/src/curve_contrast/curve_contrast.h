// The routines the curve_contrast library exports, as a host declares them;
// each is described at its definition (curve_contrast.cpp). The library's
// own sources include this header, so a definition that drifts from it does
// not compile, and the native tests and fuzzers take the routines' types
// from it. C or C++.
#ifndef CURVE_CONTRAST_H
#define CURVE_CONTRAST_H

#ifdef __cplusplus
extern "C" {
#endif

// The kernel K(u) = 0.75 (1 - u^2) on [-1, 1], +0.0 outside
// (common/epanc_routine.inc).
double epanc(double u);
// |v| by the libraries' rule: a value below zero is negated, so -0.0 and
// NaN come back as they are (common/awert_routine.inc).
double awert(double v);
// The local linear estimate of y on x at point with bandwidth h.
double m_ll(const double *y, const double *x, int n, double point, double h);
// The kernel estimate of the design density at point with bandwidth h,
// divided by the part of the kernel's mass that lies inside [0, 1].
double dens(const double *x, int n, double point, double h);
// The mean squared residual of the local linear fit with bandwidth h, at
// each design point in [0, 1].
double sigma(const double *y, const double *x, int n, double h);
// The squared norm of the boundary-adapted local linear kernel at
// (point, h).
double ker_scaling(double point, double h);
// The matrix of pairwise multiscale statistics of the groups that lie one
// after the other in y and x.
void multiscale_stat(const double *y, const double *x, const int *group_sizes,
                     const int *n_total, const int *n_groups, const double *grid,
                     const double *bandwidths, const int *n_grid, const int *n_bandwidths,
                     const double *corrections, double *stat_matrix);

#ifdef __cplusplus
}
#endif

#endif
