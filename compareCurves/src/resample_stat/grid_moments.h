// Local linear fits of many response vectors at a few grid points, in time
// linear in the group size per vector: running window sums, as
// window_moments.h forms them at the design points, but at the grid points
// and with the design's moments of each window formed directly once.
//
// With the Epanechnikov kernel k = 1 - e^2, e = (x - t) / h, over the window
// |e| < 1, the fit at t is
//     f = (S2 (Q0 - Q2) - S1 (Q1 - Q3)) / (S0 S2 - S1^2),
//     S0 = sum k, S1 = sum k e, S2 = sum k e^2, Q_j = sum e^j y,
// the weighted mean of y with weights w = k (S2 - e S1) / (S0 S2 - S1^2).
// The S (the design's) are summed over each window directly, once per call.
// The Q (each vector's) are kept as sums of powers of d = (x - c) / h about
// an anchor c, a grid point, updated as observations enter and leave the
// window while the grid points are visited in ascending order, and shifted
// to t by the binomial expansion in s = (t - c) / h. The anchor moves to t
// and the sums are formed afresh when |s| exceeds one half or when more
// observations have entered and left since the last restart than the window
// holds: every |d| stays below 1.5, so no term of the expansion is much
// larger than the sums it forms, and the updates' rounding errors never add
// up over more terms than the window holds.
#ifndef GRID_MOMENTS_H
#define GRID_MOMENTS_H

// One group's plan at one bandwidth: for each visited grid point (the
// finite ones in ascending order, `count` of them), its window of sorted
// positions [low, high), whether the sums restart there, the shift s, the
// design's S1, S2 and S0 S2 - S1^2, the squared norm of the fit's weights
// (sum w^2), and whether the fit is defined there.
struct grid_plan {
    int *low, *high;
    unsigned char *restart, *defined;
    double *shift, *s1, *s2, *den, *norm;
    int count;
};

// Plans the fits of the group's ascending design points sorted[0 .. n - 1]
// (finite) at the ascending finite points t[0 .. count - 1] and bandwidth h,
// into the caller's tables of `count` entries each. The fit at t is defined
// where t lies in [sorted[0], sorted[n - 1]], the window holds at least 3
// distinct design points, and S0 S2 - S1^2 is positive and finite. Nothing is
// defined unless h lies in [2^-400, 2^400] (so that 1 / h and the powers of
// d stay finite).
void plan_grid_fits(const double *sorted, int n, const double *t, int count, double h,
                    grid_plan *plan);

// Adds (sign +1) or removes (-1) the positions [from, to) of a block of W
// vectors to their sums of d^j y, d = (x - c) / h, j = 0 .. 3.
template <int W>
__attribute__((always_inline)) inline void add_grid_responses(const double *sorted,
                                                              const double *y, int from, int to,
                                                              double c, double inv_h,
                                                              double sign, double r[4][W])
{
    for (int q = from; q < to; q++) {
        const double d = (sorted[q] - c) * inv_h;
        const double *yq = y + (long long)q * W;
        for (int l = 0; l < W; l++) {
            const double v = sign * yq[l];
            const double dv = d * v;
            r[0][l] += v;
            r[1][l] += dv;
            r[2][l] += d * dv;
            r[3][l] += d * (d * dv);
        }
    }
}

// The fits of a block of W response vectors (y[p * W + l]: vector l at
// sorted position p) at the plan's points, fit[e * W + l] for the e-th
// visited point, NaN where not defined. Each lane takes the steps of one
// vector alone, so the lanes change the speed only; inlined into callers
// compiled for two lanes and, with AVX, for four (wide_lanes.h).
template <int W>
__attribute__((always_inline)) inline void grid_fits(const grid_plan *plan, const double *sorted,
                                                     const double *t, double h, const double *y,
                                                     double *fit)
{
    const double inv_h = 1.0 / h;
    double r[4][W];
    double c = 0.0;
    int low = 0, high = 0;
    for (int e = 0; e < plan->count; e++) {
        const int new_low = plan->low[e], new_high = plan->high[e];
        if (plan->restart[e]) {
            c = t[e];
            for (int k = 0; k < 4; k++)
                for (int l = 0; l < W; l++)
                    r[k][l] = 0.0;
            add_grid_responses<W>(sorted, y, new_low, new_high, c, inv_h, 1.0, r);
        } else {
            add_grid_responses<W>(sorted, y, low, new_low, c, inv_h, -1.0, r);
            add_grid_responses<W>(sorted, y, high, new_high, c, inv_h, 1.0, r);
        }
        low = new_low;
        high = new_high;
        double *out = fit + (long long)e * W;
        if (!plan->defined[e]) {
            for (int l = 0; l < W; l++)
                out[l] = __builtin_nan("");
            continue;
        }
        const double s = plan->shift[e], s2 = s * s, s3 = s2 * s;
        const double m1 = plan->s1[e], m2 = plan->s2[e], den = plan->den[e];
        for (int l = 0; l < W; l++) {
            const double q0 = r[0][l];
            const double q1 = r[1][l] - s * q0;
            const double q2 = (r[2][l] - 2.0 * s * r[1][l]) + s2 * q0;
            const double q3 = ((r[3][l] - 3.0 * s * r[2][l]) + 3.0 * s2 * r[1][l]) - s3 * q0;
            out[l] = (m2 * (q0 - q2) - m1 * (q1 - q3)) / den;
        }
    }
}

#endif
