// The running window sums of the fits at the grid points (grid_moments.h).

#include "grid_moments.h"

#include "../common/arithmetic.h"

namespace {

const double wide_scale = 0x1.0p400, tiny_scale = 0x1.0p-400;

double magnitude(double v)
{
    return v < 0.0 ? -v : v;
}

// e = (x - t) / h lies in the window: |e| < 1, the same set as 1 - e^2 > 0.
inline bool after_window_start(double x, double t, double h)
{
    return (x - t) / h > -1.0;
}
inline bool before_window_end(double x, double t, double h)
{
    return (x - t) / h < 1.0;
}

// Adds (sign +1) or removes (-1) the positions [from, to) to the sums of
// d^j y, d = (x - c) / h, j = 0 .. 3.
inline void add_responses(const double *sorted, const double *y, int from, int to, double c,
                          double inv_h, double sign, double r[4])
{
    for (int q = from; q < to; q++) {
        const double d = (sorted[q] - c) * inv_h;
        const double v = sign * y[q];
        const double dv = d * v;
        r[0] += v;
        r[1] += dv;
        r[2] += d * dv;
        r[3] += d * (d * dv);
    }
}

}  // namespace

void plan_grid_fits(const double *sorted, int n, const double *t, int count, double h,
                    grid_plan *plan)
{
    plan->count = count;
    const bool usable = h >= tiny_scale && h <= wide_scale && n > 0;  // false for NaN
    int low = 0, high = 0;
    long long updates = 0;
    double c = 0.0;
    for (int e = 0; e < count; e++) {
        plan->defined[e] = 0;
        plan->restart[e] = 1;
        plan->shift[e] = 0.0;
        plan->s1[e] = plan->s2[e] = plan->den[e] = plan->norm[e] = 0.0;
        plan->low[e] = plan->high[e] = 0;
        if (!usable)
            continue;
        const double te = t[e];
        int new_low = low, new_high = high;
        while (new_low < n && !after_window_start(sorted[new_low], te, h))
            new_low++;
        if (new_high < new_low)
            new_high = new_low;
        while (new_high < n && before_window_end(sorted[new_high], te, h))
            new_high++;
        const long long pending = (long long)(new_low - low) + (new_high - high);
        const double shift = (te - c) / h;
        const bool restart =
            e == 0 || !(magnitude(shift) <= 0.5) || updates + pending > new_high - new_low;
        if (restart) {
            c = te;
            updates = 0;
        } else {
            updates += pending;
        }
        low = new_low;
        high = new_high;
        plan->low[e] = low;
        plan->high[e] = high;
        plan->restart[e] = restart ? 1 : 0;
        plan->shift[e] = restart ? 0.0 : shift;

        // The design's moments over the window, and the weights' norm.
        double s0 = 0.0, s1 = 0.0, s2 = 0.0;
        int distinct = 0;
        for (int q = low; q < high; q++) {
            const double u = (sorted[q] - te) / h;
            const double k = 1.0 - u * u;
            s0 += k;
            s1 += k * u;
            s2 += (k * u) * u;
            distinct += q == low || sorted[q] != sorted[q - 1];
        }
        const double den = s0 * s2 - s1 * s1;
        double norm = 0.0;
        for (int q = low; q < high; q++) {
            const double u = (sorted[q] - te) / h;
            const double w = (1.0 - u * u) * (s2 - u * s1);
            norm += w * w;
        }
        plan->s1[e] = s1;
        plan->s2[e] = s2;
        plan->den[e] = den;
        plan->norm[e] = norm / den / den;
        plan->defined[e] = te >= sorted[0] && te <= sorted[n - 1] && distinct >= 3 &&
                           den > 0.0 && is_finite(den) && is_finite(plan->norm[e]);
    }
}

void grid_fits(const grid_plan *plan, const double *sorted, const double *t, double h,
               const double *y, double *fit)
{
    const double inv_h = 1.0 / h;
    double r[4] = {0.0, 0.0, 0.0, 0.0};
    double c = 0.0;
    int low = 0, high = 0;
    for (int e = 0; e < plan->count; e++) {
        const int new_low = plan->low[e], new_high = plan->high[e];
        if (plan->restart[e]) {
            c = t[e];
            r[0] = r[1] = r[2] = r[3] = 0.0;
            add_responses(sorted, y, new_low, new_high, c, inv_h, 1.0, r);
        } else {
            add_responses(sorted, y, low, new_low, c, inv_h, -1.0, r);
            add_responses(sorted, y, high, new_high, c, inv_h, 1.0, r);
        }
        low = new_low;
        high = new_high;
        if (!plan->defined[e]) {
            fit[e] = __builtin_nan("");
            continue;
        }
        const double s = plan->shift[e], s2 = s * s, s3 = s2 * s;
        const double q0 = r[0];
        const double q1 = r[1] - s * q0;
        const double q2 = (r[2] - 2.0 * s * r[1]) + s2 * q0;
        const double q3 = ((r[3] - 3.0 * s * r[2]) + 3.0 * s2 * r[1]) - s3 * q0;
        fit[e] = (plan->s2[e] * (q0 - q2) - plan->s1[e] * (q1 - q3)) / plan->den[e];
    }
}
