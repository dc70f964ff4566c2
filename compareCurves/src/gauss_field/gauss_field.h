// The routines the gauss_field library exports, as a host declares them;
// each is described at its definition (gauss_field.cpp). The library's
// own sources include this header, so a definition that drifts from it does
// not compile, and the native tests and fuzzers take the routines' types
// from it. C or C++.
#ifndef GAUSS_FIELD_H
#define GAUSS_FIELD_H

#ifdef __cplusplus
extern "C" {
#endif

// The kernel K(u) = 0.75 (1 - u^2) on [-1, 1], +0.0 outside
// (common/epanc_routine.inc).
double epanc(double u);
// The covariance of the Gaussian field at two (point, bandwidth) pairs.
double cov_val(double point1, double point2, double h1, double h2);
// The covariance matrix over n_pairs pairs, below its diagonal.
void cov_matrix(const double *points, const double *widths, const int *n_pairs,
                double *cov_out);

#ifdef __cplusplus
}
#endif

#endif
