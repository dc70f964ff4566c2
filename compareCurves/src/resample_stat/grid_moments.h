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

// The fits of the responses y (by sorted position) at the plan's points:
// fit[e] for the e-th visited point, NaN where not defined.
void grid_fits(const grid_plan *plan, const double *sorted, const double *t, double h,
               const double *y, double *fit);

#endif
