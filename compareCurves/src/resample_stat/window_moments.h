// Residual variances of many response vectors in time linear in the group
// size: the local linear fit at each design point from running sums over the
// window, instead of a weighted sum over the window per point.
//
// With the Epanechnikov kernel the fit at t is a ratio of sums of powers of
// e = (x - t) / h over the window |e| < 1:
//     fit = (M2 Y0 - M1 Y1) / (M2 M0 - M1 M1),
//     M0 = P0 - P2, M1 = P3 - P1, M2 = P2 - P4, Y0 = Q0 - Q2, Y1 = Q3 - Q1,
//     P_k = sum e^k, Q_k = sum e^k y
// (the factor 0.75 of the kernel and the normalisations of m_ll cancel).
// As t moves along the sorted design the window slides; the sums are kept
// about an anchor c, a design point, as sums of powers of d = (x - c) / h,
// updated as observations enter and leave the window, and shifted to t by
// the binomial expansion in delta = (t - c) / h. The anchor moves to t, and
// the sums are formed afresh over the window, when |delta| exceeds one half
// or when more observations have entered and left since the last restart
// than the window holds: every d stays within 1.5 in size, so no term of the
// expansion is much larger than the sums it forms, and the rounding errors
// of the updates never add up over more terms than the window holds. The
// restarts cost no more than the updates (and the windows of points half a
// bandwidth apart, which hold each observation at most five times), so a
// column costs a few dozen operations per observation and bandwidth.
//
// The result agrees with m_ll's (and so with sigma's) to rounding, not to the
// bit: the sums are taken in another order. A window with one distinct
// design point gives 0 / 0, as m_ll does there.
#ifndef WINDOW_MOMENTS_H
#define WINDOW_MOMENTS_H

#include "../curve_contrast/window_index.h"

// What the running sums owe to the design alone, for one group at one
// bandwidth: for each design point in [0, 1] (the sorted positions
// first .. first + count - 1), its window, whether the sums restart there,
// the shift delta, and M1, M2 and the denominator of its fit.
struct moment_plan {
    int *low, *high;         // window: sorted positions [low, high)
    unsigned char *restart;  // the anchor moves to this point
    double *shift, *m1, *m2, *den;
    int first, count;
};

// Plans the fits of the sorted group w at bandwidth h into the caller's
// tables (as many entries as the group has points). False, with nothing
// planned, where the running sums do not apply: h outside [2^-400, 2^400]
// (so also not positive and finite), a design point more than 2^500
// bandwidths from a point of the plan (m_ll's skipped terms could
// overflow), or two distinct design points closer than 2^-100 bandwidths
// (its kernel moments could underflow). The responses must be finite and
// at most 2^400 in size, so that no sum overflows.
bool plan_moments(const window_index *w, double h, moment_plan *plan);

// For the responses of a block of `width` columns, transposed by sorted
// position (block[p * width + l]: column l at sorted position p), writes
// y - fit at each planned point to residual[p * width + l]. wide:
// wide_lanes_usable() (wide_lanes.h), which changes the speed only.
void moment_residuals(const moment_plan *plan, const double *sorted, double h,
                      const double *block, int width, bool wide, double *residual);

#endif
