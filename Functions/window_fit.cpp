// The local linear fits of several points over one candidate list. Four
// points go through the two passes together, two per vector, so that the
// divisions run side by side and the running sums of the points form
// independent chains; the second pass reuses the distances of the first (the
// same quotients) rather than dividing again. Four points keep every running
// sum in a register.

#include "window_fit.h"

#include "kernel.h"
#include "lanes.h"

namespace {

enum { QUAD = FIT_STORE, PAIRS = QUAD / 2 };

template <bool with_density>
void fit_quad(const double *y, const double *x, int n, const int *list, int count,
              const double *t, double h, double x_min, double x_max, dpair *stored,
              lane_results *out, int first)
{
    const dpair hv = pair_of(h);
    dpair tv[PAIRS];
    for (int v = 0; v < PAIRS; v++) {
        const dpair pair = {t[2 * v], t[2 * v + 1]};
        tv[v] = pair;
    }

    // First pass: T1 = sum K u, T2 = sum (K u) u, and the kernel sum.
    dpair t1[PAIRS] = {}, t2[PAIRS] = {}, ks[PAIRS] = {};
    for (int c = 0; c < count; c++) {
        const dpair xj = pair_of(x[list[c]]);
        for (int v = 0; v < PAIRS; v++) {
            const dpair u = (tv[v] - xj) / hv;
            stored[c * PAIRS + v] = u;
            const dpair k = kernel_pair(u);
            const dpair p = k * u;
            t1[v] += p;
            t2[v] += p * u;
            if (with_density)
                ks[v] += k;
        }
    }

    const dpair nf = pair_of(count_as_double(n));
    dpair s1[PAIRS], s2[PAIRS];
    for (int v = 0; v < PAIRS; v++) {
        s1[v] = (t1[v] / nf) / hv;
        s2[v] = (t2[v] / nf) / hv;
    }

    // Second pass: D = sum w, N = sum y w with w = K (s2 - u s1).
    dpair den[PAIRS] = {}, num[PAIRS] = {};
    for (int c = 0; c < count; c++) {
        const dpair yj = pair_of(y[list[c]]);
        for (int v = 0; v < PAIRS; v++) {
            const dpair u = stored[c * PAIRS + v];
            const dpair w = kernel_pair(u) * (s2[v] - u * s1[v]);
            den[v] += w;
            num[v] += yj * w;
        }
    }

    for (int l = 0; l < QUAD; l++) {
        const int v = l / 2, e = l % 2;
        out->fit[first + l] = num[v][e] / den[v][e];
        out->kernel_sum[first + l] = ks[v][e];
        const double a = s1[v][e], b = s2[v][e];
        const double u_high = (t[l] - x_min) / h, u_low = (t[l] - x_max) / h;
        out->fit_exact[first + l] = is_finite(u_high) && is_finite(u_low) &&
                                    is_finite(b - u_high * a) && is_finite(b - u_low * a);
    }
}

}  // namespace

void fit_lanes(const double *y, const double *x, int n, const int *list, int count,
               const double t[FIT_LANES], int lanes, bool with_density, double h,
               double x_min, double x_max, double *u_store, lane_results *out)
{
    for (int first = 0; first < lanes; first += QUAD) {
        if (with_density)
            fit_quad<true>(y, x, n, list, count, t + first, h, x_min, x_max, (dpair *)u_store,
                           out, first);
        else
            fit_quad<false>(y, x, n, list, count, t + first, h, x_min, x_max, (dpair *)u_store,
                            out, first);
    }
}
