// The covariance of the limiting field at two (point, bandwidth) pairs,
// computed node by node: cov_val, and the fallback of cov_matrix.
#ifndef COVARIANCE_H
#define COVARIANCE_H

double covariance(double t1, double t2, double h1, double h2);

#endif
