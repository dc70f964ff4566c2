// Cyclic Jacobi rotations (symmetric_eigen.h). Each rotation zeroes one
// off-diagonal pair with the angle of the smaller tangent, computed as
// t = sign(theta) / (|theta| + sqrt(theta^2 + 1)), theta = (a_qq - a_pp) /
// (2 a_pq), c = 1 / sqrt(t^2 + 1), s = t c, and the other elements of rows
// and columns p and q are updated through tau = s / (1 + c), which keeps
// the rounding small. Only + - * / and the square root.

#include "symmetric_eigen.h"

#include "../common/arithmetic.h"
#include "../common/wide_lanes.h"  // and lanes.h

namespace {

// The tangent of the rotation that zeroes a_pq (nonzero).
inline double rotation_tangent(double app, double aqq, double apq)
{
    const double theta = (aqq - app) / (2.0 * apq);
    const double size = abs_rule(theta);
    // beyond 2^26 theta^2 + 1 rounds to theta^2, and theta^2 may overflow
    const double t = size > 0x1p26 ? 1.0 / (2.0 * size) : 1.0 / (size + root(size * size + 1.0));
    return theta < 0.0 ? -t : t;
}

}  // namespace

int jacobi_eigen(int m, double *a, double *v)
{
    for (long long e = 0; e < (long long)m * m; e++)
        if (!is_finite(a[e]))
            return -1;
    for (int j = 0; j < m; j++)
        for (int i = 0; i < m; i++)
            v[i + (long long)j * m] = i == j ? 1.0 : 0.0;
    int sweep = 0;
    while (sweep < jacobi_max_sweeps) {
        sweep++;
        int rotations = 0;
        for (int p = 0; p < m - 1; p++) {
            for (int q = p + 1; q < m; q++) {
                double *cp = a + (long long)p * m, *cq = a + (long long)q * m;
                const double apq = cq[p];
                const double app = cp[p], aqq = cq[q];
                if (apq == 0.0 || abs_rule(apq) <= 0x1p-54 * (abs_rule(app) + abs_rule(aqq)))
                    continue;
                rotations++;
                const double t = rotation_tangent(app, aqq, apq);
                const double c = 1.0 / root(t * t + 1.0);
                const double s = t * c;
                const double tau = s / (1.0 + c);
                cp[p] = app - t * apq;
                cq[q] = aqq + t * apq;
                cq[p] = 0.0;
                cp[q] = 0.0;
                for (int r = 0; r < m; r++) {
                    if (r == p || r == q)
                        continue;
                    const double g = cp[r], h = cq[r];
                    const double gr = g - s * (h + g * tau);
                    const double hr = h + s * (g - h * tau);
                    cp[r] = gr;
                    cq[r] = hr;
                    a[p + (long long)r * m] = gr;
                    a[q + (long long)r * m] = hr;
                }
                double *vp = v + (long long)p * m, *vq = v + (long long)q * m;
                for (int r = 0; r < m; r++) {
                    const double g = vp[r], h = vq[r];
                    vp[r] = g - s * (h + g * tau);
                    vq[r] = h + s * (g - h * tau);
                }
            }
        }
        if (rotations == 0)
            break;
    }
    return sweep;
}

namespace {

// sqrt(a^2 + b^2) without overflow or harmful underflow.
inline double hypotenuse(double a, double b)
{
    const double x = abs_rule(a), y = abs_rule(b);
    if (x > y) {
        const double r = y / x;
        return x * root(1.0 + r * r);
    }
    if (y == 0.0)
        return 0.0;
    const double r = x / y;
    return y * root(1.0 + r * r);
}

// The rotation of the rows zi and zj (n each): zj = s zi + c zj and
// zi = c zi - s zj, element by element (the lanes give the scalar bits).
inline void rotate_scalar(double *zi, double *zj, int k, int n, double c, double s)
{
    for (; k < n; k++) {
        const double f = zj[k];
        zj[k] = s * zi[k] + c * f;
        zi[k] = c * zi[k] - s * f;
    }
}

#ifdef WIDE_LANES
WIDE_TARGET void rotate_wide(double *zi, double *zj, int n, double c, double s)
{
    const dquad cq = quad_of(c), sq = quad_of(s);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        dquad x, f;
        __builtin_memcpy(&x, zi + k, sizeof x);
        __builtin_memcpy(&f, zj + k, sizeof f);
        const dquad nj = sq * x + cq * f, ni = cq * x - sq * f;
        __builtin_memcpy(zj + k, &nj, sizeof nj);
        __builtin_memcpy(zi + k, &ni, sizeof ni);
    }
    WIDE_LEAVE();
    rotate_scalar(zi, zj, k, n, c, s);
}
#endif

inline void rotate_rows(double *zi, double *zj, int n, double c, double s, bool wide)
{
#ifdef WIDE_LANES
    if (wide) {
        rotate_wide(zi, zj, n, c, s);
        return;
    }
#endif
    (void)wide;
    const dpair cp = pair_of(c), sp = pair_of(s);
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        dpair x, f;
        __builtin_memcpy(&x, zi + k, sizeof x);
        __builtin_memcpy(&f, zj + k, sizeof f);
        const dpair nj = sp * x + cp * f, ni = cp * x - sp * f;
        __builtin_memcpy(zj + k, &nj, sizeof nj);
        __builtin_memcpy(zi + k, &ni, sizeof ni);
    }
    rotate_scalar(zi, zj, k, n, c, s);
}

// dst[j] += s v[j], dst[j] -= s v[j] and dst[k] -= uj q[k] + qj u[k] for
// j, k < m: element by element, so the lanes give the scalar bits.
#ifdef WIDE_LANES
WIDE_TARGET void add_scaled_wide(double *dst, const double *v, double s, int m)
{
    const dquad sq = quad_of(s);
    int j = 0;
    for (; j + 4 <= m; j += 4) {
        dquad x, y;
        __builtin_memcpy(&x, dst + j, sizeof x);
        __builtin_memcpy(&y, v + j, sizeof y);
        x += sq * y;
        __builtin_memcpy(dst + j, &x, sizeof x);
    }
    WIDE_LEAVE();
    for (; j < m; j++)
        dst[j] += s * v[j];
}

WIDE_TARGET void subtract_scaled_wide(double *dst, const double *v, double s, int m)
{
    const dquad sq = quad_of(s);
    int j = 0;
    for (; j + 4 <= m; j += 4) {
        dquad x, y;
        __builtin_memcpy(&x, dst + j, sizeof x);
        __builtin_memcpy(&y, v + j, sizeof y);
        x -= y * sq;
        __builtin_memcpy(dst + j, &x, sizeof x);
    }
    WIDE_LEAVE();
    for (; j < m; j++)
        dst[j] -= v[j] * s;
}

WIDE_TARGET void subtract_rank2_wide(double *dst, const double *u, const double *q, double uj,
                                     double qj, int m)
{
    const dquad uq = quad_of(uj), qq = quad_of(qj);
    int k = 0;
    for (; k + 4 <= m; k += 4) {
        dquad x, a, b;
        __builtin_memcpy(&x, dst + k, sizeof x);
        __builtin_memcpy(&a, q + k, sizeof a);
        __builtin_memcpy(&b, u + k, sizeof b);
        x -= uq * a + qq * b;
        __builtin_memcpy(dst + k, &x, sizeof x);
    }
    WIDE_LEAVE();
    for (; k < m; k++)
        dst[k] -= uj * q[k] + qj * u[k];
}
#endif

inline void add_scaled(double *dst, const double *v, double s, int m, bool wide)
{
#ifdef WIDE_LANES
    if (wide) {
        add_scaled_wide(dst, v, s, m);
        return;
    }
#endif
    (void)wide;
    const dpair sp = pair_of(s);
    int j = 0;
    for (; j + 2 <= m; j += 2) {
        dpair x, y;
        __builtin_memcpy(&x, dst + j, sizeof x);
        __builtin_memcpy(&y, v + j, sizeof y);
        x += sp * y;
        __builtin_memcpy(dst + j, &x, sizeof x);
    }
    for (; j < m; j++)
        dst[j] += s * v[j];
}

inline void subtract_scaled(double *dst, const double *v, double s, int m, bool wide)
{
#ifdef WIDE_LANES
    if (wide) {
        subtract_scaled_wide(dst, v, s, m);
        return;
    }
#endif
    (void)wide;
    const dpair sp = pair_of(s);
    int j = 0;
    for (; j + 2 <= m; j += 2) {
        dpair x, y;
        __builtin_memcpy(&x, dst + j, sizeof x);
        __builtin_memcpy(&y, v + j, sizeof y);
        x -= y * sp;
        __builtin_memcpy(dst + j, &x, sizeof x);
    }
    for (; j < m; j++)
        dst[j] -= v[j] * s;
}

inline void subtract_rank2(double *dst, const double *u, const double *q, double uj, double qj,
                           int m, bool wide)
{
#ifdef WIDE_LANES
    if (wide) {
        subtract_rank2_wide(dst, u, q, uj, qj, m);
        return;
    }
#endif
    (void)wide;
    const dpair up = pair_of(uj), qp = pair_of(qj);
    int k = 0;
    for (; k + 2 <= m; k += 2) {
        dpair x, a, b;
        __builtin_memcpy(&x, dst + k, sizeof x);
        __builtin_memcpy(&a, q + k, sizeof a);
        __builtin_memcpy(&b, u + k, sizeof b);
        x -= up * a + qp * b;
        __builtin_memcpy(dst + k, &x, sizeof x);
    }
    for (; k < m; k++)
        dst[k] -= uj * q[k] + qj * u[k];
}

}  // namespace

// Row-major indexing: a symmetric matrix reads the same either way. The
// reduction works on the active block, row i from the last to the second;
// the transformations are then accumulated into a, whose columns are the
// eigenvectors of the tridiagonal matrix's basis; they are transposed so
// that the QL rotations update two contiguous rows.
int householder_eigen(int n, double *a, double *d, double *e, double *w)
{
    const long long nn = (long long)n * n;
    for (long long k = 0; k < nn; k++)
        if (!is_finite(a[k]))
            return -1;
#define A(i, j) a[(long long)(i) * n + (j)]
    const bool wide = wide_lanes_usable();
    // The active block (rows and columns 0 .. l) is kept whole, both
    // triangles, so that every loop runs along a row: p = A u as the sum of
    // the rows times u_k (each p_j summed over k ascending), and the update
    // A -= u q' + q u', whose (j, k) and (k, j) elements are equal to the
    // bit (a product and a sum of two commute).
    for (int i = n - 1; i > 0; i--) {
        const int l = i - 1;
        double h = 0.0;
        double *u = a + (long long)i * n;  // row i, elements 0 .. l
        if (l > 0) {
            double scale = 0.0;
            for (int k = 0; k <= l; k++)
                scale += abs_rule(u[k]);
            if (scale == 0.0) {
                e[i - 1] = u[l];
            } else {
                for (int k = 0; k <= l; k++) {
                    u[k] /= scale;
                    h += u[k] * u[k];
                }
                double f = u[l];
                const double g = f >= 0.0 ? -root(h) : root(h);
                e[i - 1] = scale * g;
                h -= f * g;
                u[l] = f - g;
                for (int j = 0; j <= l; j++) {
                    A(j, i) = u[j] / h;
                    w[j] = 0.0;
                }
                for (int k = 0; k <= l; k++)
                    add_scaled(w, a + (long long)k * n, u[k], l + 1, wide);
                f = 0.0;
                for (int j = 0; j <= l; j++) {
                    w[j] = w[j] / h;
                    f += w[j] * u[j];
                }
                const double hh = f / (h + h);
                for (int j = 0; j <= l; j++)
                    w[j] = w[j] - hh * u[j];
                for (int j = 0; j <= l; j++)
                    subtract_rank2(a + (long long)j * n, u, w, u[j], w[j], l + 1, wide);
            }
        } else {
            e[i - 1] = u[l];
        }
        d[i] = h;
    }
    d[0] = 0.0;
    // e[i] couples d[i] and d[i + 1]; the last couples nothing
    if (n > 0)
        e[n - 1] = 0.0;
    for (int i = 0; i < n; i++) {
        const int l = i - 1;
        // g_j = sum over k ascending of A(i, k) A(k, j), then A(k, j) -=
        // g_j A(k, i): row by row, each g_j summed in the order of k
        if (d[i] != 0.0 && l >= 0) {
            for (int j = 0; j <= l; j++)
                w[j] = 0.0;
            for (int k = 0; k <= l; k++)
                add_scaled(w, a + (long long)k * n, A(i, k), l + 1, wide);
            for (int k = 0; k <= l; k++)
                subtract_scaled(a + (long long)k * n, w, A(k, i), l + 1, wide);
        }
        d[i] = A(i, i);
        A(i, i) = 1.0;
        for (int j = 0; j <= l; j++) {
            A(j, i) = 0.0;
            A(i, j) = 0.0;
        }
    }
    // eigenvector i in row i
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            const double t = A(i, j);
            A(i, j) = A(j, i);
            A(j, i) = t;
        }
    for (int l = 0; l < n; l++) {
        int iterations = 0;
        int m;
        do {
            for (m = l; m < n - 1; m++) {
                const double dd = abs_rule(d[m]) + abs_rule(d[m + 1]);
                if (abs_rule(e[m]) + dd == dd)
                    break;
            }
            if (m != l) {
                if (iterations++ == ql_max_iterations)
                    return -1;
                double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
                double r = hypotenuse(g, 1.0);
                g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? abs_rule(r) : -abs_rule(r)));
                double s = 1.0, c = 1.0, p = 0.0;
                int i;
                for (i = m - 1; i >= l; i--) {
                    double f = s * e[i];
                    const double b = c * e[i];
                    r = hypotenuse(f, g);
                    e[i + 1] = r;
                    if (r == 0.0) {
                        d[i + 1] -= p;
                        e[m] = 0.0;
                        break;
                    }
                    s = f / r;
                    c = g / r;
                    g = d[i + 1] - p;
                    r = (d[i] - g) * s + 2.0 * c * b;
                    p = s * r;
                    d[i + 1] = g + p;
                    g = c * r - b;
                    rotate_rows(a + (long long)i * n, a + (long long)(i + 1) * n, n, c, s, wide);
                }
                if (r == 0.0 && i >= l)
                    continue;
                d[l] -= p;
                e[l] = g;
                e[m] = 0.0;
            }
        } while (m != l);
    }
#undef A
    return 0;
}
