// Estimators of one group's sample (hidden; exported as m_ll, dens, sigma and
// ker_scaling by curve_contrast).
#ifndef ESTIMATORS_H
#define ESTIMATORS_H

double local_linear(const double *y, const double *x, int n, double point, double h);
double design_density(const double *x, int n, double point, double h);
double residual_variance(const double *y, const double *x, int n, double h);
double kernel_scaling(double point, double h);

#endif
