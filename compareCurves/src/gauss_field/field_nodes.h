// The node grid of the limiting-field covariance and the sums over it that
// depend on one (point, bandwidth) pair only.
//
// The integrals are sums over 500 fixed nodes u_i = (float)i / 250 - 1, taken
// for a pair (t, h) over the nodes whose location t + u h lies strictly inside
// (0, 1), decided by u > -t / h and u < (1 - t) / h on the computed bounds.
// Each sum starts at +0.0, runs in increasing node index and is divided by
// 250 when finished.
#ifndef FIELD_NODES_H
#define FIELD_NODES_H

#include "../common/kernel.h"

// FIELD_NODES nodes, NODES_PER_UNIT to a unit of u, spanning [-1, 1).
enum { FIELD_NODES = 500, NODES_PER_UNIT = 250 };

// Node i: the quotient is formed in single precision and widened, then 1 is
// subtracted exactly; only i = 0, 125, 250, 375 give i / 250 - 1 exactly.
// The nodes strictly increase with i.
static inline double node(int i)
{
    return (double)((float)i / (float)NODES_PER_UNIT) - 1.0;
}

// The bounds on u of the nodes admitted for one (point, bandwidth) pair. A
// NaN bound admits none.
struct node_bounds {
    double lower, upper;
};

static inline node_bounds node_bounds_of(double t, double h)
{
    return {(-t) / h, (1.0 - t) / h};
}

static inline bool admits(node_bounds b, double u)
{
    return u > b.lower && u < b.upper;
}

// First and second kernel moments over the admitted nodes, each / 250.
struct moments {
    double s1, s2;
};

// The moments over the nodes first .. last - 1 that `admit` accepts.
template <class Admit> moments moments_over(int first, int last, Admit admit)
{
    double a1 = 0.0, a2 = 0.0;
    for (int i = first; i < last; i++) {
        const double u = node(i);
        if (admit(u)) {
            const double p = kernel_epanc(u) * u;
            a1 += p;
            a2 += p * u;  // (k u) u
        }
    }
    return {a1 / NODES_PER_UNIT, a2 / NODES_PER_UNIT};
}

// Unnormalised squared norm of the local linear kernel K(u) (s2 - u s1) over
// the same nodes.
template <class Admit> double norm_over(int first, int last, moments s, Admit admit)
{
    double e = 0.0;
    for (int i = first; i < last; i++) {
        const double u = node(i);
        if (admit(u)) {
            const double k = kernel_epanc(u);
            const double v = s.s2 - u * s.s1;
            e += ((k * k) * v) * v;
        }
    }
    return e;
}

#endif
