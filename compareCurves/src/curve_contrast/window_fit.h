// Local linear fits and kernel sums of one group at several evaluation points
// at once, over a list of candidate observations instead of the whole group.
#ifndef WINDOW_FIT_H
#define WINDOW_FIT_H

// At most FIT_LANES points per call; they are evaluated four or, with wide
// lanes, eight at a time. Four at a time keep their distances u in u_store,
// U_PER_CANDIDATE doubles per candidate; eight at a time divide again
// instead.
enum { FIT_LANES = 16, U_PER_CANDIDATE = 4 };

struct lane_results {
    double fit[FIT_LANES];         // the local linear estimate at each point
    double kernel_sum[FIT_LANES];  // sum of K(u_i), the density's numerator
    bool fit_exact[FIT_LANES];     // fit equals the one over the whole group
};

// Evaluates, for each of the first `lanes` points t (rounded up to a multiple
// of four or eight; the points beyond are evaluated too), the two passes of
// the local linear estimate and the kernel sum of the density with the steps and the
// order of the plain estimators, but visiting only the observations in list
// (ascending original indices; every observation whose u lies in [-1, 1] for
// some point must be in it). Requires h > 0 and finite, finite points, and a
// group of n >= 1 finite responses and design points within [x_min, x_max].
// u_store: U_PER_CANDIDATE * count doubles of scratch, aligned as any double
// (the vectors are loaded and stored unaligned). wide: wide_lanes_usable()
// (wide_lanes.h).
//
// with_density asks for the kernel sums; they are always those over the whole
// group. A fit is too when every skipped term is a zero: u finite and
// s2 - u s1 finite at every design point, which holds if it holds at x_min
// and x_max, since both are monotone in x. Otherwise fit_exact is false and
// the caller computes the fit over the whole group.
void fit_lanes(const double *y, const double *x, int n, const int *list, int count,
               const double t[FIT_LANES], int lanes, bool with_density, bool wide, double h,
               double x_min, double x_max, double *u_store, lane_results *out);

#endif
