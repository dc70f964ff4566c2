// The covariance of the limiting field at two pairs, node by node over the
// grid of field_nodes.h.

#include "covariance.h"

#include "../common/arithmetic.h"
#include "../common/kernel.h"
#include "field_nodes.h"

// The sums of one pair over the nodes its bounds admit, each node tested.
static moments moments_of(node_bounds b)
{
    return moments_over(0, FIELD_NODES, [b](double u) { return admits(b, u); });
}

static double norm_sum(node_bounds b, moments s)
{
    return norm_over(0, FIELD_NODES, s, [b](double u) { return admits(b, u); });
}

// Covariance of the field at (t1, h1) and (t2, h2): the cross integral of the
// two local linear kernels over the first pair's nodes, scaled by
// sqrt(h1 / h2) and divided by twice the product of their norms. A pair
// compared with itself gives 0.5 up to the last bits. Not symmetric in its
// last bits: the sum runs over the first pair's nodes.
double covariance(double t1, double t2, double h1, double h2)
{
    const node_bounds b1 = node_bounds_of(t1, h1), b2 = node_bounds_of(t2, h2);
    const moments m1 = moments_of(b1), m2 = moments_of(b2);
    const double e1 = norm_sum(b1, m1), e2 = norm_sum(b2, m2);
    const double q = root((e2 / NODES_PER_UNIT) * (e1 / NODES_PER_UNIT));
    const double d = q + q;

    // The second factor is formed from v, not from z = v / h2, at every
    // admitted node, also where K(z) is zero.
    double g = 0.0;
    for (int i = 0; i < FIELD_NODES; i++) {
        const double u = node(i);
        if (admits(b1, u)) {
            const double a = (m1.s2 - m1.s1 * u) * kernel_epanc(u);
            const double v = (u * h1 + t1) - t2;
            const double b = kernel_epanc(v / h2) * (m2.s2 - (v * m2.s1) / h2);
            g += a * b;
        }
    }
    return (root(h1 / h2) * (g / NODES_PER_UNIT)) / d;
}
