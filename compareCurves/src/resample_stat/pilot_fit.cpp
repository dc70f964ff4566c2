// The bootstrap's pilot fit: the local linear fit with the Epanechnikov
// kernel of the pooled sample at each of its own observations, its
// leverages and the window sums that the subject correction's blocks of the
// hat matrix are built from (hat_weight.h), in time linear in n.
//
// With d = x - t the kernel is proportional to k = h^2 - d^2 on |d| < h,
// and the fit at t is (s2 Y0 - s1 Y1) / (s2 s0 - s1^2), s_j = sum k d^j,
// Y_j = sum k d^j y over the window. As t moves along the sorted design the
// window slides; the power sums of d and of d y are kept about an anchor c,
// a design point, updated as observations enter and leave the window, and
// shifted to t by the binomial expansion in t - c, as the residual
// variances' running sums are (window_moments.h): the anchor moves to t,
// and the sums are formed afresh over the window, when |t - c| exceeds h / 2
// or when more observations have entered and left since the last restart
// than the window holds, so that no term of the expansion is much larger
// than the sums it forms and the updates' rounding errors never add up over
// more terms than the window holds.

#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "hat_weight.h"
#include "resample_stat.h"

namespace {

// The bandwidths the sums take without overflow or underflow of their
// terms (h^6 n^2 in the denominator).
const double least_bandwidth = 0x1.0p-64, largest_bandwidth = 0x1.0p64;

// Adds (sign +1) or removes (-1) the positions [from, to) to the sums of
// d^k (k = 0 .. 4) and d^k y (k = 0 .. 3), d = x - c.
void add_window(const double *x, const double *y, int from, int to, double c, double sign,
                double s[5], double q[4])
{
    for (int i = from; i < to; i++) {
        const double d = x[i] - c;
        const double d2 = d * d, d3 = d2 * d;
        s[0] += sign;
        s[1] += sign * d;
        s[2] += sign * d2;
        s[3] += sign * d3;
        s[4] += sign * (d2 * d2);
        q[0] += sign * y[i];
        q[1] += sign * (d * y[i]);
        q[2] += sign * (d2 * y[i]);
        q[3] += sign * (d3 * y[i]);
    }
}

void all_nan(long long n, double *fit, double *leverage, double *s0, double *s1, double *s2,
             double *den, double *count, int *fallback)
{
    const double nan = __builtin_nan("");
    for (long long i = 0; i < n; i++) {
        fit[i] = leverage[i] = s0[i] = s1[i] = s2[i] = den[i] = count[i] = nan;
        fallback[i] = 0;
    }
}

}  // namespace

// The local linear fit of the n observations (x, y), x ascending, at each
// x_i with bandwidth h: the window of x_i holds the x_j with
// x_i - h < x_j < x_i + h (both bounds rounded as doubles). For each i:
// s0, s1, s2 = sum k d^j (j = 0, 1, 2; d = x_j - x_i, k = h^2 - d^2),
// den = s2 s0 - s1^2, the window's count, the fit (s2 Y0 - s1 Y1) / den
// and its leverage h^2 s2 / den (hat_weight at d = 0). Where the fit is
// not finite or den <= 1e-10 max(s2 s0, 2^-1022) (fewer than two distinct
// points in the window, whose s1, s2 and den are exactly 0), fallback is
// 1, the fit is the window's mean of y and the leverage 1 / count. x not ascending, an x or y not finite, h
// outside [2^-64, 2^64] (so also not positive and finite) or an x so large
// that x - h or x + h rounds to x (a window without its own point) make
// every double NaN and every fallback 0; n <= 0 writes nothing. The arithmetic
// runs in the default floating-point mode whatever the caller's.
EXPORTED void pilot_fit(const int *n, const double *x, const double *y, const double *h,
                        double *fit, double *leverage, double *s0, double *s1, double *s2,
                        double *den, double *count, int *fallback)
{
    const int m = *n;
    if (m <= 0)
        return;
    const float_mode mode = float_mode_enter();
    const double bw = *h;
    bool usable = bw >= least_bandwidth && bw <= largest_bandwidth;
    for (int i = 0; i < m && usable; i++)
        usable = is_finite(x[i]) && is_finite(y[i]) && (i == 0 || x[i - 1] <= x[i]) &&
                 x[i] - bw < x[i] && x[i] + bw > x[i];
    if (!usable) {
        all_nan(m, fit, leverage, s0, s1, s2, den, count, fallback);
        float_mode_leave(mode);
        return;
    }
    const double h2 = bw * bw, half = bw / 2.0;
    double s[5] = {0.0, 0.0, 0.0, 0.0, 0.0}, q[4] = {0.0, 0.0, 0.0, 0.0};
    double c = 0.0;
    int low = 0, high = 0;
    long long updates = 0;
    for (int i = 0; i < m; i++) {
        const double t = x[i], from = t - bw, to = t + bw;
        int new_low = low, new_high = high;
        while (!(x[new_low] > from))
            new_low++;
        while (new_high < m && x[new_high] < to)
            new_high++;
        const long long pending = (long long)(new_low - low) + (new_high - high);
        const double shift = t - c;
        const bool restart =
            i == 0 || !(abs_rule(shift) <= half) || updates + pending > new_high - new_low;
        if (restart) {
            c = t;
            for (int k = 0; k < 5; k++)
                s[k] = 0.0;
            for (int k = 0; k < 4; k++)
                q[k] = 0.0;
            add_window(x, y, new_low, new_high, c, 1.0, s, q);
            updates = 0;
        } else {
            add_window(x, y, low, new_low, c, -1.0, s, q);
            add_window(x, y, high, new_high, c, 1.0, s, q);
            updates += pending;
        }
        low = new_low;
        high = new_high;

        // the sums about t: sum (d - e)^j from the sums of d^j, e = t - c
        const double e = restart ? 0.0 : shift, e2 = e * e, e3 = e2 * e, e4 = e2 * e2;
        const double p0 = s[0];
        const double p1 = s[1] - e * p0;
        const double p2 = (s[2] - 2.0 * e * s[1]) + e2 * p0;
        const double p3 = ((s[3] - 3.0 * e * s[2]) + 3.0 * e2 * s[1]) - e3 * p0;
        const double p4 = (((s[4] - 4.0 * e * s[3]) + 6.0 * e2 * s[2]) - 4.0 * e3 * s[1]) + e4 * p0;
        const double y0 = q[0];
        const double y1 = q[1] - e * y0;
        const double y2 = (q[2] - 2.0 * e * q[1]) + e2 * y0;
        const double y3 = ((q[3] - 3.0 * e * q[2]) + 3.0 * e2 * q[1]) - e3 * y0;
        // One distinct design point in the window: s1 = s2 = 0 exactly
        // (the shifted sums would leave rounding errors, which could pass
        // the test of den below).
        const bool single = x[low] == x[high - 1];
        const double m0 = h2 * p0 - p2;
        const double m1 = single ? 0.0 : h2 * p1 - p3, m2 = single ? 0.0 : h2 * p2 - p4;
        const double k0 = h2 * y0 - y2, k1 = h2 * y1 - y3;
        const double d = m2 * m0 - m1 * m1;
        const double value = (m2 * k0 - m1 * k1) / d;
        const double cnt = count_as_double(high - low);
        const double scale = m2 * m0 > 0x1.0p-1022 ? m2 * m0 : 0x1.0p-1022;
        const bool bad = !is_finite(value) || !(d > 1e-10 * scale);
        s0[i] = m0;
        s1[i] = m1;
        s2[i] = m2;
        den[i] = d;
        count[i] = cnt;
        fallback[i] = bad ? 1 : 0;
        fit[i] = bad ? y0 / cnt : value;
        leverage[i] = hat_weight(0.0, bw, h2, m1, m2, d, bad, cnt);
    }
    float_mode_leave(mode);
}
