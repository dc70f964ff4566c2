// Which observations of a group can lie inside a kernel window, found from
// the group's design points in ascending order, and listed in ascending
// original index: the order in which every sum of the estimators takes its
// terms.
//
// An observation outside the window [-1, 1] of u = (t - x) / h has kernel
// value +0.0, so its terms in a sum are zeros; a sum that starts at +0.0 can
// never become -0.0, so adding a zero leaves it unchanged and the term may be
// skipped. The lists below may hold more observations than the window (their
// terms are zeros as well), never fewer.
#ifndef WINDOW_INDEX_H
#define WINDOW_INDEX_H

struct window_index {
    const double *x;      // the group's design points, original order
    const double *sorted; // the same values in ascending order
    const int *order;     // order[p]: original index of sorted[p]
    int n;
    unsigned long long *marks;  // (n + 63) / 64 words of 64 bits, all zero between calls
};

// Sorts the n finite values x into sorted, with their original indices in
// order; work holds n ints of scratch.
void sort_design(const double *x, int n, double *sorted, int *order, int *work);

// The sorted positions [*begin, *end) of every observation whose u lies in
// [-1, 1] for some point in [t_low, t_high], with h > 0 and all values
// finite. u falls as x grows and rises with t, each step of it rounding
// monotonically, so the positions form one run found by bisection on the
// exact u.
void window_run(const window_index *w, double t_low, double t_high, double h, int *begin,
                int *end);

// Writes the original indices of the sorted positions [begin, end) to list
// in ascending order and returns their number.
int window_list(const window_index *w, int begin, int end, int *list);

#endif
