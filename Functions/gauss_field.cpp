// gauss_field: covariance of the limiting Gaussian field of the normalised
// local linear estimates, indexed by (point, bandwidth) pairs.
//
// The integrals are sums over 500 fixed nodes u_i = (float)i / 250 - 1, taken
// for a pair (t, h) over the nodes whose location t + u h lies strictly inside
// (0, 1), decided by u > -t / h and u < (1 - t) / h on the computed bounds.
// Each sum starts at +0.0, runs in increasing node index and is divided by
// 250 when finished.

#include "export.h"
#include "kernel.h"

EXPORTED double epanc(double u)
{
    return kernel_epanc(u);
}

// Node i: the quotient is formed in single precision and widened, then 1 is
// subtracted exactly; only i = 0, 125, 250, 375 give i / 250 - 1 exactly.
static inline double node(int i)
{
    return (double)((float)i / 250.0f) - 1.0;
}

// The nodes admitted for one (point, bandwidth) pair. A NaN bound admits none.
struct window {
    double lower, upper;
};

static inline window window_of(double t, double h)
{
    return {(-t) / h, (1.0 - t) / h};
}

static inline bool admits(window w, double u)
{
    return u > w.lower && u < w.upper;
}

// First and second kernel moments over the admitted nodes, each / 250.
struct moments {
    double s1, s2;
};

static moments moments_of(window w)
{
    double a1 = 0.0, a2 = 0.0;
    for (int i = 0; i < 500; i++) {
        const double u = node(i);
        if (admits(w, u)) {
            const double p = kernel_epanc(u) * u;
            a1 += p;
            a2 += p * u;  // (k u) u
        }
    }
    return {a1 / 250.0, a2 / 250.0};
}

// Unnormalised squared norm of the local linear kernel K(u) (s2 - u s1).
static double norm_sum(window w, moments s)
{
    double e = 0.0;
    for (int i = 0; i < 500; i++) {
        const double u = node(i);
        if (admits(w, u)) {
            const double k = kernel_epanc(u);
            const double v = s.s2 - u * s.s1;
            e += ((k * k) * v) * v;
        }
    }
    return e;
}

// Covariance of the field at (point1, h1) and (point2, h2): the cross
// integral of the two local linear kernels over the first pair's nodes,
// scaled by sqrt(h1 / h2) and divided by twice the product of their norms.
// A pair compared with itself gives 0.5 up to the last bits. Not symmetric
// in its last bits: the sum runs over the first pair's nodes.
static double covariance(double t1, double t2, double h1, double h2)
{
    const window w1 = window_of(t1, h1), w2 = window_of(t2, h2);
    const moments m1 = moments_of(w1), m2 = moments_of(w2);
    const double e1 = norm_sum(w1, m1), e2 = norm_sum(w2, m2);
    const double q = root((e2 / 250.0) * (e1 / 250.0));
    const double d = q + q;

    // The second factor is formed from v, not from z = v / h2, at every
    // admitted node, also where K(z) is zero.
    double g = 0.0;
    for (int i = 0; i < 500; i++) {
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
    return covariance(point1, point2, h1, h2);
}

// Fills the part below the diagonal of the covariance matrix over n_pairs
// (point, bandwidth) pairs, column after column, with the column's pair as
// the first pair. The diagonal and the upper triangle are left as passed.
EXPORTED void cov_matrix(const double *points, const double *widths, const int *n_pairs,
                         double *cov_out)
{
    const int n = *n_pairs;
    // c + 1 < n rather than c < n - 1: no overflow for the most negative count.
    for (int c = 0; c + 1 < n; c++)
        for (int r = c + 1; r < n; r++)
            cov_out[r + c * n] = covariance(points[c], points[r], widths[c], widths[r]);
}
