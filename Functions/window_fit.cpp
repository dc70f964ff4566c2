// The local linear fits of several points over one candidate list. The points
// go through the two passes in groups of two vectors (four points with two
// lanes, eight with AVX), so that the divisions run side by side and the
// running sums of the points form independent chains. With two lanes the
// second pass reuses the distances of the first (the same quotients) rather
// than dividing again; with four the divider keeps up, and the distances
// would take twice the memory. Two vectors keep every running sum in a
// register.

#include "window_fit.h"

#include "kernel.h"
#include "wide_lanes.h"  // and lanes.h

namespace {

// Loads and stores of the distances, which need not be aligned to a whole
// vector.
template <class V> struct unaligned {
    typedef V type __attribute__((aligned(8)));
};

// The fits of 2 * WIDTH points: with_density adds the kernel sums,
// keep_distances stores u in the first pass for the second.
template <class V, bool with_density, bool keep_distances>
LANE_INLINE void fit_group(const double *y, const double *x, int n, const int *list, int count,
                           const double *t, double h, double x_min, double x_max,
                           double *u_store, lane_results *out, int first)
{
    enum { WIDTH = sizeof(V) / sizeof(double), VECTORS = 2, POINTS = WIDTH * VECTORS };
    typedef typename unaligned<V>::type stored_vector;
    stored_vector *stored = (stored_vector *)u_store;
    const V hv = splat<V>(h);
    V tv[VECTORS];
    for (int v = 0; v < VECTORS; v++)
        for (int e = 0; e < WIDTH; e++)
            tv[v][e] = t[WIDTH * v + e];

    // First pass: T1 = sum K u, T2 = sum (K u) u, and the kernel sum.
    V t1[VECTORS] = {}, t2[VECTORS] = {}, ks[VECTORS] = {};
    for (int c = 0; c < count; c++) {
        const V xj = splat<V>(x[list[c]]);
        for (int v = 0; v < VECTORS; v++) {
            const V u = (tv[v] - xj) / hv;
            if (keep_distances)
                stored[c * VECTORS + v] = u;
            const V k = kernel_lanes(u);
            const V p = k * u;
            t1[v] += p;
            t2[v] += p * u;
            if (with_density)
                ks[v] += k;
        }
    }

    const V nf = splat<V>(count_as_double(n));
    V s1[VECTORS], s2[VECTORS];
    for (int v = 0; v < VECTORS; v++) {
        s1[v] = (t1[v] / nf) / hv;
        s2[v] = (t2[v] / nf) / hv;
    }

    // Second pass: D = sum w, N = sum y w with w = K (s2 - u s1).
    V den[VECTORS] = {}, num[VECTORS] = {};
    for (int c = 0; c < count; c++) {
        const int j = list[c];
        const V xj = splat<V>(x[j]), yj = splat<V>(y[j]);
        for (int v = 0; v < VECTORS; v++) {
            const V u = keep_distances ? (V)stored[c * VECTORS + v] : (tv[v] - xj) / hv;
            const V w = kernel_lanes(u) * (s2[v] - u * s1[v]);
            den[v] += w;
            num[v] += yj * w;
        }
    }

    for (int l = 0; l < POINTS; l++) {
        const int v = l / WIDTH, e = l % WIDTH;
        out->fit[first + l] = num[v][e] / den[v][e];
        out->kernel_sum[first + l] = ks[v][e];
        const double a = s1[v][e], b = s2[v][e];
        const double u_high = (t[l] - x_min) / h, u_low = (t[l] - x_max) / h;
        out->fit_exact[first + l] = is_finite(u_high) && is_finite(u_low) &&
                                    is_finite(b - u_high * a) && is_finite(b - u_low * a);
    }
}

// Four points with two-lane vectors.
void narrow_group(const double *y, const double *x, int n, const int *list, int count,
                  const double *t, bool with_density, double h, double x_min, double x_max,
                  double *u_store, lane_results *out, int first)
{
    if (with_density)
        fit_group<dpair, true, true>(y, x, n, list, count, t, h, x_min, x_max, u_store, out, first);
    else
        fit_group<dpair, false, true>(y, x, n, list, count, t, h, x_min, x_max, u_store, out, first);
}

#ifdef WIDE_LANES
// Eight points with four-lane vectors.
WIDE_TARGET void wide_group(const double *y, const double *x, int n, const int *list, int count,
                            const double *t, bool with_density, double h, double x_min,
                            double x_max, double *u_store, lane_results *out, int first)
{
    if (with_density)
        fit_group<dquad, true, false>(y, x, n, list, count, t, h, x_min, x_max, u_store, out, first);
    else
        fit_group<dquad, false, false>(y, x, n, list, count, t, h, x_min, x_max, u_store, out, first);
    WIDE_LEAVE();
}
#endif

}  // namespace

void fit_lanes(const double *y, const double *x, int n, const int *list, int count,
               const double t[FIT_LANES], int lanes, bool with_density, bool wide, double h,
               double x_min, double x_max, double *u_store, lane_results *out)
{
    int first = 0;
#ifdef WIDE_LANES
    for (; wide && lanes - first > 4; first += 8)
        wide_group(y, x, n, list, count, t + first, with_density, h, x_min, x_max, u_store, out,
                   first);
#else
    (void)wide;
#endif
    for (; first < lanes; first += 4)
        narrow_group(y, x, n, list, count, t + first, with_density, h, x_min, x_max, u_store, out,
                     first);
}
