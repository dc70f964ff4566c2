// The running window sums of the residual variances (window_moments.h).

#include "window_moments.h"

#include "column_sums.h"  // MAX_BLOCK
#include "../common/arithmetic.h"
#include "../common/kernel.h"
#include "../common/wide_lanes.h"

namespace {

// The scales beyond which the plan gives way to the exact routes: where m_ll's
// skipped terms could overflow, or its sums of u^2 could underflow (the
// kernel sums of distinct design points closer than 2^-100 bandwidths).
const double huge_scale = 0x1.0p500, wide_scale = 0x1.0p400, tiny_scale = 0x1.0p-400,
             close_scale = 0x1.0p-100;

double magnitude(double v)
{
    return v < 0.0 ? -v : v;
}

// Inside the window of t: the kernel of u = (t - x) / h is not zero, by
// m_ll's own quotient.
inline bool below_window(double t, double x, double h)
{
    return (t - x) / h >= kernel_support;
}
inline bool before_window_end(double t, double x, double h)
{
    return (t - x) / h > -kernel_support;
}

// Sums of d^k (k = 0 .. 4) of the positions [from, to), d = (x - c) / h,
// added with the sign `sign`.
void add_powers(const double *sorted, int from, int to, double c, double inv_h, double sign,
                double s[5])
{
    for (int q = from; q < to; q++) {
        const double d = (sorted[q] - c) * inv_h;
        const double d2 = d * d;
        s[0] += sign;
        s[1] += sign * d;
        s[2] += sign * d2;
        s[3] += sign * (d2 * d);
        s[4] += sign * (d2 * d2);
    }
}

// The same with the responses of W columns: sums of d^k y (k = 0 .. 3).
template <int W>
__attribute__((always_inline)) inline void add_responses(const double *sorted, const double *block, int from, int to, double c,
                          double inv_h, bool remove, double r[4][W])
{
    for (int q = from; q < to; q++) {
        const double d = (sorted[q] - c) * inv_h;
        const double d2 = d * d, d3 = d2 * d;
        const double *y = block + (long long)q * W;
        if (remove) {
            for (int l = 0; l < W; l++) {
                r[0][l] -= y[l];
                r[1][l] -= d * y[l];
                r[2][l] -= d2 * y[l];
                r[3][l] -= d3 * y[l];
            }
        } else {
            for (int l = 0; l < W; l++) {
                r[0][l] += y[l];
                r[1][l] += d * y[l];
                r[2][l] += d2 * y[l];
                r[3][l] += d3 * y[l];
            }
        }
    }
}

// Inlined into a two-lane variant and, on x86-64 with AVX, a four-lane one
// (wide_lanes.h): the compiler runs the lanes' loops in vectors of that
// width, each lane the same IEEE steps, so the width changes the speed only
// (1.2 to 1.6 times faster with four lanes, measured at 3 x 500 and
// 2 x 5000 with 100 columns).
template <int W>
__attribute__((always_inline)) inline void residuals_of(const moment_plan *plan, const double *sorted, double h, const double *block,
                  double *residual)
{
    const double inv_h = 1.0 / h;
    double r[4][W];
    double c = 0.0;
    int low = 0, high = 0;
    for (int e = 0; e < plan->count; e++) {
        const int p = plan->first + e;
        const int new_low = plan->low[e], new_high = plan->high[e];
        if (plan->restart[e]) {
            c = sorted[p];
            for (int k = 0; k < 4; k++)
                for (int l = 0; l < W; l++)
                    r[k][l] = 0.0;
            add_responses<W>(sorted, block, new_low, new_high, c, inv_h, false, r);
        } else {
            add_responses<W>(sorted, block, low, new_low, c, inv_h, true, r);
            add_responses<W>(sorted, block, high, new_high, c, inv_h, false, r);
        }
        low = new_low;
        high = new_high;

        const double s = plan->shift[e], s2 = s * s, s3 = s2 * s;
        const double m1 = plan->m1[e], m2 = plan->m2[e], den = plan->den[e];
        const double *y = block + (long long)p * W;
        double *out = residual + (long long)p * W;
        for (int l = 0; l < W; l++) {
            const double q0 = r[0][l];
            const double q1 = r[1][l] - s * q0;
            const double q2 = (r[2][l] - 2.0 * s * r[1][l]) + s2 * q0;
            const double q3 = ((r[3][l] - 3.0 * s * r[2][l]) + 3.0 * s2 * r[1][l]) - s3 * q0;
            const double y0 = q0 - q2, y1 = q3 - q1;
            out[l] = y[l] - (m2 * y0 - m1 * y1) / den;
        }
    }
}

template <int W> void narrow_residuals(const moment_plan *plan, const double *sorted, double h,
                                       const double *block, double *residual)
{
    residuals_of<W>(plan, sorted, h, block, residual);
}

#ifdef WIDE_LANES
template <int W>
WIDE_TARGET void wide_residuals(const moment_plan *plan, const double *sorted, double h,
                                const double *block, double *residual)
{
    residuals_of<W>(plan, sorted, h, block, residual);
    WIDE_LEAVE();
}
#endif

template <int W>
void residuals_at(const moment_plan *plan, const double *sorted, double h, const double *block,
                  bool wide, double *residual)
{
#ifdef WIDE_LANES
    if (wide) {
        wide_residuals<W>(plan, sorted, h, block, residual);
        return;
    }
#else
    (void)wide;
#endif
    narrow_residuals<W>(plan, sorted, h, block, residual);
}

}  // namespace

bool plan_moments(const window_index *w, double h, moment_plan *plan)
{
    const int n = w->n;
    const double *sorted = w->sorted;
    if (!(h >= tiny_scale && h <= wide_scale) || n <= 0)
        return false;
    for (int p = 1; p < n; p++)
        if (sorted[p] != sorted[p - 1] && !(sorted[p] - sorted[p - 1] >= close_scale * h))
            return false;
    int first = 0;
    while (first < n && !(sorted[first] >= 0.0))
        first++;
    int last = first;
    while (last < n && sorted[last] <= 1.0)
        last++;
    plan->first = first;
    plan->count = last - first;
    if (plan->count == 0)
        return true;
    // The largest distance between a point of the plan and any design point.
    const double reach = magnitude(sorted[last - 1] - sorted[0]) > magnitude(sorted[n - 1] - sorted[first])
                             ? magnitude(sorted[last - 1] - sorted[0])
                             : magnitude(sorted[n - 1] - sorted[first]);
    if (!(reach / h <= huge_scale))
        return false;

    const double inv_h = 1.0 / h;
    double s[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double c = 0.0;
    int low = 0, high = 0;
    long long updates = 0;
    for (int e = 0; e < plan->count; e++) {
        const int p = first + e;
        const double t = sorted[p];
        int new_low = low, new_high = high;
        while (below_window(t, sorted[new_low], h))
            new_low++;
        while (new_high < n && before_window_end(t, sorted[new_high], h))
            new_high++;
        const long long pending = (long long)(new_low - low) + (new_high - high);
        const double shift = (t - c) * inv_h;
        const bool restart =
            e == 0 || !(magnitude(shift) <= 0.5) || updates + pending > new_high - new_low;
        if (restart) {
            c = t;
            for (int k = 0; k < 5; k++)
                s[k] = 0.0;
            add_powers(sorted, new_low, new_high, c, inv_h, 1.0, s);
            updates = 0;
        } else {
            add_powers(sorted, low, new_low, c, inv_h, -1.0, s);
            add_powers(sorted, high, new_high, c, inv_h, 1.0, s);
            updates += pending;
        }
        low = new_low;
        high = new_high;

        const double d = restart ? 0.0 : shift, d2 = d * d, d3 = d2 * d, d4 = d2 * d2;
        const double p0 = s[0];
        const double p1 = s[1] - d * p0;
        const double p2 = (s[2] - 2.0 * d * s[1]) + d2 * p0;
        const double p3 = ((s[3] - 3.0 * d * s[2]) + 3.0 * d2 * s[1]) - d3 * p0;
        const double p4 = (((s[4] - 4.0 * d * s[3]) + 6.0 * d2 * s[2]) - 4.0 * d3 * s[1]) + d4 * p0;
        const double m0 = p0 - p2, m1 = p3 - p1, m2 = p2 - p4;
        plan->low[e] = low;
        plan->high[e] = high;
        plan->restart[e] = restart ? 1 : 0;
        plan->shift[e] = d;
        // One distinct design point in the window: m_ll's fit is 0 / 0, and
        // so is this one, with the NaN the machine makes of it.
        const bool single = sorted[low] == sorted[high - 1];
        plan->m1[e] = single ? 0.0 : m1;
        plan->m2[e] = single ? 0.0 : m2;
        plan->den[e] = single ? 0.0 : m2 * m0 - m1 * m1;
    }
    return true;
}

void moment_residuals(const moment_plan *plan, const double *sorted, double h,
                      const double *block, int width, bool wide, double *residual)
{
    switch (width) {
    case 32:
        residuals_at<32>(plan, sorted, h, block, wide, residual);
        break;
    case 16:
        residuals_at<16>(plan, sorted, h, block, wide, residual);
        break;
    case 8:
        residuals_at<8>(plan, sorted, h, block, wide, residual);
        break;
    case 4:
        residuals_at<4>(plan, sorted, h, block, wide, residual);
        break;
    default:
        residuals_at<2>(plan, sorted, h, block, wide, residual);
        break;
    }
}
