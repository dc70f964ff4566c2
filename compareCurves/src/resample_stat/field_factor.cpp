// The factor of the limiting Gaussian field's covariance, the standard
// normal draws from a key and the product of the factor with them, with a
// fixed order of operations, so the same bits on every platform whatever
// linear algebra and C library the host has.
//
// The covariance comes from a numerical integration: symmetric, but of low
// numerical rank and slightly indefinite (a Cholesky factorisation, even a
// pivoted one, breaks down on it), so it is factored through its eigen
// decomposition, the negative eigenvalues set to zero.

#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/heap.h"
#include "resample_stat.h"
#include "../common/wide_lanes.h"  // and lanes.h
#include "multipliers.h"
#include "symmetric_eigen.h"

namespace {

const double epsilon = 0x1p-52;

}  // namespace

// The factor of the n x n covariance (column-major, symmetric) from its
// eigen decomposition (householder_eigen, symmetric_eigen.h): values (n)
// receives the eigenvalues in decreasing order (equal ones in the order of
// the decomposition) and factor (n x n, column-major) in its first `rank`
// columns the eigenvectors of the leading ones times the roots of their
// eigenvalues, its other columns zero. The eigenvalues above the tolerance
// n * 2^-52 times the largest count as positive; rank is the least number
// of leading ones whose sum (in decreasing order) reaches `share` times the
// sum of the positive ones (0 with none), so the negative ones are set to
// zero and the smallest positive ones left out. An element that is not
// finite, a decomposition that does not converge or a failed allocation
// give rank -1 and write nothing else; n <= 0 gives rank 0. The arithmetic
// runs in the default floating-point mode whatever the caller's.
EXPORTED void field_factor(const double *covariance, const int *n, const double *share,
                           double *factor, int *rank, double *values)
{
    const float_mode mode = float_mode_enter();
    const int np = *n;
    if (np <= 0) {
        *rank = 0;
        float_mode_leave(mode);
        return;
    }
    const long long nn = (long long)np * np;
    double *a = take_doubles(nn + 3LL * np);
    int *order = (int *)malloc(sizeof(int) * (size_t)np);
    if (!a || !order) {
        free(a);
        free(order);
        *rank = -1;
        float_mode_leave(mode);
        return;
    }
    double *d = a + nn, *e = d + np;
    // copied element by element with the test (a plain copy loop would
    // become a call of the C library's memcpy)
    bool finite = true;
    for (long long k = 0; k < nn && finite; k++) {
        finite = is_finite(covariance[k]);
        a[k] = covariance[k];
    }
    if (!finite || householder_eigen(np, a, d, e, e + np) < 0) {
        free(a);
        free(order);
        *rank = -1;
        float_mode_leave(mode);
        return;
    }
    // decreasing order by insertion, stable for equal eigenvalues
    for (int i = 0; i < np; i++) {
        int j = i;
        while (j > 0 && d[order[j - 1]] < d[i]) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = i;
    }
    for (int i = 0; i < np; i++)
        values[i] = d[order[i]];
    const double tolerance = values[0] * count_as_double(np) * epsilon;
    double positive = 0.0;
    int n_positive = 0;
    while (n_positive < np && values[n_positive] > tolerance)
        positive += values[n_positive++];
    int kept = 0;
    double sum = 0.0;
    const double target = *share * positive;
    while (kept < n_positive) {
        sum += values[kept++];
        if (sum >= target)
            break;
    }
    for (long long k = 0; k < nn; k++)
        factor[k] = 0.0;
    for (int j = 0; j < kept; j++) {
        const double *v = a + (long long)order[j] * np;
        const double r = root(values[j]);
        double *f = factor + (long long)j * np;
        for (int i = 0; i < np; i++)
            f[i] = v[i] * r;
    }
    *rank = kept;
    free(a);
    free(order);
    float_mode_leave(mode);
}

namespace {

// out[r, c] = sum over k ascending of f[r, k] z_c[k], for columns z_c of
// length `rank` (pointers zc[0..3]), rows [r0, r1) of the n-row f; every
// lane adds its own terms in the order of k, so each layout gives the bits
// of the plain loop.
void product_rows(const double *f, long long n, int rank, const double *const *zc, int columns,
                  long long r0, long long r1, double *const *out)
{
    long long r = r0;
    if (columns == 4) {
        for (; r + 4 <= r1; r += 4) {
            dpair a0 = pair_of(0.0), b0 = a0, a1 = a0, b1 = a0, a2 = a0, b2 = a0, a3 = a0,
                  b3 = a0;
            for (int k = 0; k < rank; k++) {
                dpair x, y;
                __builtin_memcpy(&x, f + r + k * n, sizeof x);
                __builtin_memcpy(&y, f + r + 2 + k * n, sizeof y);
                const dpair z0 = pair_of(zc[0][k]), z1 = pair_of(zc[1][k]),
                            z2 = pair_of(zc[2][k]), z3 = pair_of(zc[3][k]);
                a0 += x * z0;
                b0 += y * z0;
                a1 += x * z1;
                b1 += y * z1;
                a2 += x * z2;
                b2 += y * z2;
                a3 += x * z3;
                b3 += y * z3;
            }
            __builtin_memcpy(out[0] + r, &a0, sizeof a0);
            __builtin_memcpy(out[0] + r + 2, &b0, sizeof b0);
            __builtin_memcpy(out[1] + r, &a1, sizeof a1);
            __builtin_memcpy(out[1] + r + 2, &b1, sizeof b1);
            __builtin_memcpy(out[2] + r, &a2, sizeof a2);
            __builtin_memcpy(out[2] + r + 2, &b2, sizeof b2);
            __builtin_memcpy(out[3] + r, &a3, sizeof a3);
            __builtin_memcpy(out[3] + r + 2, &b3, sizeof b3);
        }
    }
    for (; r < r1; r++)
        for (int c = 0; c < columns; c++) {
            double sum = 0.0;
            for (int k = 0; k < rank; k++)
                sum += f[r + k * n] * zc[c][k];
            out[c][r] = sum;
        }
}

#ifdef WIDE_LANES
// product_rows with four lanes: eight rows by four columns at a time.
WIDE_TARGET void product_rows_wide(const double *f, long long n, int rank,
                                   const double *const *zc, int columns, long long r0,
                                   long long r1, double *const *out)
{
    long long r = r0;
    if (columns == 4) {
        for (; r + 8 <= r1; r += 8) {
            dquad a0 = quad_of(0.0), b0 = a0, a1 = a0, b1 = a0, a2 = a0, b2 = a0, a3 = a0,
                  b3 = a0;
            for (int k = 0; k < rank; k++) {
                dquad x, y;
                __builtin_memcpy(&x, f + r + k * n, sizeof x);
                __builtin_memcpy(&y, f + r + 4 + k * n, sizeof y);
                const dquad z0 = quad_of(zc[0][k]), z1 = quad_of(zc[1][k]),
                            z2 = quad_of(zc[2][k]), z3 = quad_of(zc[3][k]);
                a0 += x * z0;
                b0 += y * z0;
                a1 += x * z1;
                b1 += y * z1;
                a2 += x * z2;
                b2 += y * z2;
                a3 += x * z3;
                b3 += y * z3;
            }
            __builtin_memcpy(out[0] + r, &a0, sizeof a0);
            __builtin_memcpy(out[0] + r + 4, &b0, sizeof b0);
            __builtin_memcpy(out[1] + r, &a1, sizeof a1);
            __builtin_memcpy(out[1] + r + 4, &b1, sizeof b1);
            __builtin_memcpy(out[2] + r, &a2, sizeof a2);
            __builtin_memcpy(out[2] + r + 4, &b2, sizeof b2);
            __builtin_memcpy(out[3] + r, &a3, sizeof a3);
            __builtin_memcpy(out[3] + r + 4, &b3, sizeof b3);
        }
    }
    WIDE_LEAVE();
    product_rows(f, n, rank, zc, columns, r, r1, out);
}
#endif

// dst[e] += v[e] s for e < m, element by element (the lanes give the
// scalar bits).
#ifdef WIDE_LANES
WIDE_TARGET void add_scaled_wide(double *dst, const double *v, double s, int m)
{
    const dquad sq = quad_of(s);
    int e = 0;
    for (; e + 4 <= m; e += 4) {
        dquad x, y;
        __builtin_memcpy(&x, dst + e, sizeof x);
        __builtin_memcpy(&y, v + e, sizeof y);
        x += y * sq;
        __builtin_memcpy(dst + e, &x, sizeof x);
    }
    WIDE_LEAVE();
    for (; e < m; e++)
        dst[e] += v[e] * s;
}
#endif

void add_scaled(double *dst, const double *v, double s, int m, bool wide)
{
#ifdef WIDE_LANES
    if (wide) {
        add_scaled_wide(dst, v, s, m);
        return;
    }
#endif
    (void)wide;
    const dpair sp = pair_of(s);
    int e = 0;
    for (; e + 2 <= m; e += 2) {
        dpair x, y;
        __builtin_memcpy(&x, dst + e, sizeof x);
        __builtin_memcpy(&y, v + e, sizeof y);
        x += y * sp;
        __builtin_memcpy(dst + e, &x, sizeof x);
    }
    for (; e < m; e++)
        dst[e] += v[e] * s;
}

// Rows are taken in panels whose part of the factor stays in the cache
// while the columns of every draw pass; the draws go four at a time, so
// that the fields of one panel and four draws (a small buffer) are combined
// into the values at once.
enum { PANEL_ROWS = 64, DRAWS_AT_ONCE = 4 };

}  // namespace

// Draws of n_groups fields made from n_groups - 1 independent ones combined
// by contrasts: fields = factor (n_points x rank) times normals (rank x
// n_draws (n_groups - 1), column d + n_draws j is field j of draw d), each
// element summed over the rank ascending; then values (n_points n_draws x
// n_groups, column-major; row p + n_points d is position p of draw d)
// receives, for group g, the sum over j ascending of field j times
// contrasts[g, j] (n_groups x (n_groups - 1), column-major). NaN passes
// through the arithmetic. n_points, n_draws or rank <= 0, or n_groups < 2,
// write nothing; a failed allocation sets values to NaN. The arithmetic runs
// in the default floating-point mode whatever the caller's.
EXPORTED void field_draws(const double *factor, const int *n_points, const int *rank,
                          const double *normals, const int *n_draws, const int *n_groups,
                          const double *contrasts, double *values)
{
    const float_mode mode = float_mode_enter();
    const long long np = *n_points, nd = *n_draws, ng = *n_groups;
    const int nr = *rank;
    if (np <= 0 || nd <= 0 || nr <= 0 || ng < 2) {
        float_mode_leave(mode);
        return;
    }
    const long long fields_per_draw = ng - 1;
    double *fields = take_doubles(PANEL_ROWS * DRAWS_AT_ONCE * fields_per_draw);
    if (!fields) {
        for (long long e = 0; e < np * nd * ng; e++)
            values[e] = __builtin_nan("");
        float_mode_leave(mode);
        return;
    }
    const bool wide = wide_lanes_usable();
    const long long rows = np * nd;
    for (long long r0 = 0; r0 < np; r0 += PANEL_ROWS) {
        const int m = np - r0 < PANEL_ROWS ? (int)(np - r0) : PANEL_ROWS;
        for (long long d0 = 0; d0 < nd; d0 += DRAWS_AT_ONCE) {
            const int q = nd - d0 < DRAWS_AT_ONCE ? (int)(nd - d0) : DRAWS_AT_ONCE;
            // field j of draw d0 + t, rows r0 .. r0 + m, at fields + (t + 4 j) PANEL_ROWS
            for (long long j = 0; j < fields_per_draw; j++) {
                const double *zc[DRAWS_AT_ONCE];
                double *oc[DRAWS_AT_ONCE];
                for (int t = 0; t < q; t++) {
                    zc[t] = normals + (d0 + t + nd * j) * nr;
                    oc[t] = fields + (t + DRAWS_AT_ONCE * j) * PANEL_ROWS;
                }
#ifdef WIDE_LANES
                if (wide)
                    product_rows_wide(factor + r0, np, nr, zc, q, 0, m, oc);
                else
#endif
                    product_rows(factor + r0, np, nr, zc, q, 0, m, oc);
            }
            for (int t = 0; t < q; t++)
                for (long long g = 0; g < ng; g++) {
                    double *v = values + g * rows + (d0 + t) * np + r0;
                    const double *f0 = fields + t * PANEL_ROWS;
                    const double c0 = contrasts[g];
                    for (int e = 0; e < m; e++)
                        v[e] = f0[e] * c0;
                    for (long long j = 1; j < fields_per_draw; j++)
                        add_scaled(v, fields + (t + DRAWS_AT_ONCE * j) * PANEL_ROWS,
                                   contrasts[g + ng * j], m, wide);
                }
        }
    }
    free(fields);
    float_mode_leave(mode);
}

// n standard normals from the key keys[0] (the high 32 bits), keys[1]
// (draw_normals, multipliers.h), into normals: the Gaussian field's draws
// from its block's key. A key that is not two whole numbers in [0, 2^32)
// gives NaN; n <= 0 writes nothing. The arithmetic runs in the default
// floating-point mode whatever the caller's.
EXPORTED void field_normals(const double *keys, const int *n, double *normals)
{
    const int m = *n;
    if (m <= 0)
        return;
    const float_mode mode = float_mode_enter();
    key64 key;
    if (read_key(keys, 0, &key)) {
        draw_normals(key, m, normals);
    } else {
        for (int j = 0; j < m; j++)
            normals[j] = __builtin_nan("");
    }
    float_mode_leave(mode);
}
