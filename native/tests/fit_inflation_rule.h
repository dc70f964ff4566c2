// The plain rule of fit_inflation for one group at one grid point and
// bandwidth: the window's observations found by scanning the whole group in
// original order, the local linear weights and kernel sums with the steps of
// m_ll, and the density and kernel scaling from the given routines (dens and
// ker_scaling, or the estimators they export). Standard C++ only, so that
// every platform that runs the checks forms the same bits.
#ifndef TESTS_FIT_INFLATION_RULE_H
#define TESTS_FIT_INFLATION_RULE_H

#include <cmath>

template <class Density, class Scaling>
double plain_inflation(const double *x, int n, double t, double h, Density density,
                       Scaling scaling)
{
    const double inf = HUGE_VAL;
    if (n <= 0 || !(h > 0.0) || !std::isfinite(h) || !std::isfinite(t))
        return inf;
    for (int j = 0; j < n; j++)
        if (!std::isfinite(x[j]))
            return inf;
    const double nf = (double)(float)n;  // as m_ll counts
    double t1 = 0.0, t2 = 0.0;
    for (int j = 0; j < n; j++) {
        const double u = (t - x[j]) / h;
        if (!(u >= -1.0 && u <= 1.0))
            continue;
        const double p = 0.75 * (1.0 - u * u) * u;
        t1 += p;
        t2 += p * u;
    }
    const double s1 = (t1 / nf) / h, s2 = (t2 / nf) / h;
    double den = 0.0, squares = 0.0;
    for (int j = 0; j < n; j++) {
        const double u = (t - x[j]) / h;
        if (!(u >= -1.0 && u <= 1.0))
            continue;
        const double w = 0.75 * (1.0 - u * u) * (s2 - u * s1);
        den += w;
        squares += w * w;
    }
    if (!(den > 0.0))
        return inf;
    const double rho =
        ((squares / (den * den)) * ((density(x, n, t, h) * nf) * h)) / scaling(t, h);
    return std::isfinite(rho) ? rho : inf;
}

#endif
