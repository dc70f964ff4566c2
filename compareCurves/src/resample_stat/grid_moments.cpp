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
