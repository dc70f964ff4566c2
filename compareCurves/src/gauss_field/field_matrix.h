// The covariance matrix over many (point, bandwidth) pairs, with the work
// that pairs share done once.
#ifndef FIELD_MATRIX_H
#define FIELD_MATRIX_H

// cov_matrix's lower triangle over n pairs, each element with the bits of
// covariance() (covariance.h).
void covariance_lower_triangle(const double *points, const double *widths, int n,
                               double *cov_out);

#endif
