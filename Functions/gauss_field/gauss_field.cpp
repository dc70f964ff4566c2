// gauss_field: covariance of the limiting Gaussian field of the normalised
// local linear estimates, indexed by (point, bandwidth) pairs.
//
// The node grid and the sums over it: field_nodes.h.

#include "../common/export.h"
#include "../common/float_mode.h"
#include "field_nodes.h"
#include "../common/kernel.h"

// Every exported routine computes in the default floating-point mode
// (float_mode.h), whatever its caller's.
EXPORTED double epanc(double u)
{
    const float_mode mode = float_mode_enter();
    const double r = float_mode_value(kernel_epanc(float_mode_value(u)));
    float_mode_leave(mode);
    return r;
}

// The sums of one pair over the nodes its window admits, each node tested.
static moments moments_of(window w)
{
    return moments_over(0, FIELD_NODES, [w](double u) { return admits(w, u); });
}

static double norm_sum(window w, moments s)
{
    return norm_over(0, FIELD_NODES, s, [w](double u) { return admits(w, u); });
}

// Covariance of the field at (point1, h1) and (point2, h2): the cross
// integral of the two local linear kernels over the first pair's nodes,
// scaled by sqrt(h1 / h2) and divided by twice the product of their norms.
// A pair compared with itself gives 0.5 up to the last bits. Not symmetric
// in its last bits: the sum runs over the first pair's nodes.
double covariance(double t1, double t2, double h1, double h2)
{
    const window w1 = window_of(t1, h1), w2 = window_of(t2, h2);
    const moments m1 = moments_of(w1), m2 = moments_of(w2);
    const double e1 = norm_sum(w1, m1), e2 = norm_sum(w2, m2);
    const double q = root((e2 / 250.0) * (e1 / 250.0));
    const double d = q + q;

    // The second factor is formed from v, not from z = v / h2, at every
    // admitted node, also where K(z) is zero.
    double g = 0.0;
    for (int i = 0; i < FIELD_NODES; i++) {
        const double u = node(i);
        if (admits(w1, u)) {
            const double a = (m1.s2 - m1.s1 * u) * kernel_epanc(u);
            const double v = (u * h1 + t1) - t2;
            const double b = kernel_epanc(v / h2) * (m2.s2 - (v * m2.s1) / h2);
            g += a * b;
        }
    }
    return (root(h1 / h2) * (g / 250.0)) / d;
}

EXPORTED double cov_val(double point1, double point2, double h1, double h2)
{
    const float_mode mode = float_mode_enter();
    const double r = float_mode_value(covariance(float_mode_value(point1), float_mode_value(point2),
                                                 float_mode_value(h1), float_mode_value(h2)));
    float_mode_leave(mode);
    return r;
}

// Fills the part below the diagonal of the covariance matrix over n_pairs
// (point, bandwidth) pairs, column after column, with the column's pair as
// the first pair. The diagonal and the upper triangle are left as passed.
// Each element has the bits of cov_val; field_matrix.cpp shares the work
// that pairs have in common.
EXPORTED void cov_matrix(const double *points, const double *widths, const int *n_pairs,
                         double *cov_out)
{
    const float_mode mode = float_mode_enter();
    covariance_lower_triangle(points, widths, *n_pairs, cov_out);
    float_mode_leave(mode);
}
