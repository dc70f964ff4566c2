// The cross sum, its terms formed two or four at a time (wide_lanes.h).
// Every lane performs the IEEE operations of the scalar term, so the width
// changes the speed only: both divisions of a term go to the vector divider,
// which with the sum's chain of additions bounds the loop.

#include "cross_sum.h"

#include "../common/wide_lanes.h"  // and lanes.h

// Adds the terms of [i, end) to g, two at a time.
static double narrow_terms(double g, const double *a, const double *p, int i, int end,
                           double t2, double h2, moments m2)
{
    const dpair tv = pair_of(t2), hv = pair_of(h2), s1v = pair_of(m2.s1), s2v = pair_of(m2.s2);
    for (; i + 1 < end; i += 2) {
        const dpair pv = {p[i], p[i + 1]}, av = {a[i], a[i + 1]};
        const dpair v = pv - tv;
        const dpair ab = av * (kernel_epanc(v / hv) * (s2v - (v * s1v) / hv));
        g += ab[0];
        g += ab[1];
    }
    if (i < end) {
        const double v = p[i] - t2;
        g += a[i] * (kernel_epanc(v / h2) * (m2.s2 - (v * m2.s1) / h2));
    }
    return g;
}

#ifdef WIDE_LANES

// Four terms of a row from node i on.
WIDE_TARGET static inline dquad quad_terms(const double *a, const double *p, int i,
                                           const cross_row *r)
{
    const dquad pv = {p[i], p[i + 1], p[i + 2], p[i + 3]};
    const dquad av = {a[i], a[i + 1], a[i + 2], a[i + 3]};
    const dquad hv = quad_of(r->h2);
    const dquad v = pv - quad_of(r->t2);
    return av * (kernel_epanc(v / hv) * (quad_of(r->m2.s2) - (v * quad_of(r->m2.s1)) / hv));
}

WIDE_TARGET static inline double add_quad(double g, dquad ab)
{
    g += ab[0];
    g += ab[1];
    g += ab[2];
    g += ab[3];
    return g;
}

// Adds the terms of [*at, end) to g four at a time, as far as whole quads go,
// and advances *at.
WIDE_TARGET static double wide_terms(double g, const double *a, const double *p, int *at,
                                     const cross_row *r)
{
    int i = *at;
    for (; i + 3 < r->end; i += 4)
        g = add_quad(g, quad_terms(a, p, i, r));
    *at = i;
    return g;
}

WIDE_TARGET static void wide_sum(const double *a, const double *p, cross_row *r, int *at)
{
    r->g = wide_terms(0.0, a, p, at, r);
    WIDE_LEAVE();
}

WIDE_TARGET static void wide_sums(const double *a, const double *p, cross_row *r0,
                                  cross_row *r1, int *at0, int *at1)
{
    int i = *at0, j = *at1;
    double g0 = 0.0, g1 = 0.0;
    for (; i + 3 < r0->end && j + 3 < r1->end; i += 4, j += 4) {
        g0 = add_quad(g0, quad_terms(a, p, i, r0));
        g1 = add_quad(g1, quad_terms(a, p, j, r1));
    }
    r0->g = wide_terms(g0, a, p, &i, r0);
    r1->g = wide_terms(g1, a, p, &j, r1);
    *at0 = i;
    *at1 = j;
    WIDE_LEAVE();
}

#endif

void cross_sum(const double *a, const double *p, cross_row *r, bool wide)
{
    int at = r->begin;
    r->g = 0.0;
#ifdef WIDE_LANES
    if (wide)
        wide_sum(a, p, r, &at);
#else
    (void)wide;
#endif
    r->g = narrow_terms(r->g, a, p, at, r->end, r->t2, r->h2, r->m2);
}

void cross_sums(const double *a, const double *p, cross_row *r0, cross_row *r1, bool wide)
{
    int at0 = r0->begin, at1 = r1->begin;
    r0->g = r1->g = 0.0;
#ifdef WIDE_LANES
    if (wide)
        wide_sums(a, p, r0, r1, &at0, &at1);
#else
    (void)wide;
#endif
    r0->g = narrow_terms(r0->g, a, p, at0, r0->end, r0->t2, r0->h2, r0->m2);
    r1->g = narrow_terms(r1->g, a, p, at1, r1->end, r1->t2, r1->h2, r1->m2);
}
