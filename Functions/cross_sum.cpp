// The cross sum, its terms formed two or four at a time (wide_lanes.h).
// Every lane performs the IEEE operations of the scalar term, so the width
// changes the speed only: both divisions of a term go to the vector divider,
// which with the sum's chain of additions bounds the loop.

#include "cross_sum.h"

#include "wide_lanes.h"  // and lanes.h

// Adds the terms of [i, end) to g, two at a time.
static double narrow_terms(double g, const double *a, const double *p, int i, int end,
                           double t2, double h2, moments s2)
{
    const dpair tv = pair_of(t2), hv = pair_of(h2), s1v = pair_of(s2.s1), s2v = pair_of(s2.s2);
    for (; i + 1 < end; i += 2) {
        const dpair pv = {p[i], p[i + 1]}, av = {a[i], a[i + 1]};
        const dpair v = pv - tv;
        const dpair b = kernel_pair(v / hv) * (s2v - (v * s1v) / hv);
        const dpair ab = av * b;
        g += ab[0];
        g += ab[1];
    }
    if (i < end) {
        const double v = p[i] - t2;
        g += a[i] * (kernel_epanc(v / h2) * (s2.s2 - (v * s2.s1) / h2));
    }
    return g;
}

#ifdef WIDE_LANES

// Adds the terms of [*at, end) to g four at a time, as far as whole quads go,
// and advances *at.
WIDE_TARGET static double wide_terms(double g, const double *a, const double *p, int *at,
                                     int end, double t2, double h2, moments s2)
{
    const dquad tv = quad_of(t2), hv = quad_of(h2), s1v = quad_of(s2.s1), s2v = quad_of(s2.s2);
    int i = *at;
    for (; i + 3 < end; i += 4) {
        const dquad pv = {p[i], p[i + 1], p[i + 2], p[i + 3]};
        const dquad av = {a[i], a[i + 1], a[i + 2], a[i + 3]};
        const dquad v = pv - tv;
        const dquad ab = av * (kernel_quad(v / hv) * (s2v - (v * s1v) / hv));
        g += ab[0];
        g += ab[1];
        g += ab[2];
        g += ab[3];
    }
    *at = i;
    WIDE_LEAVE();
    return g;
}

#endif

double cross_sum(const double *a, const double *p, int begin, int end, double t2, double h2,
                 moments s2, bool wide)
{
    double g = 0.0;
#ifdef WIDE_LANES
    if (wide)
        g = wide_terms(g, a, p, &begin, end, t2, h2, s2);
#else
    (void)wide;
#endif
    return narrow_terms(g, a, p, begin, end, t2, h2, s2);
}
