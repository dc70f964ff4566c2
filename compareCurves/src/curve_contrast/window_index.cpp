// Sorting a group's design points once per call, and the candidate lists of
// kernel windows drawn from that order.

#include "window_index.h"

#include "../common/bisection.h"
#include "../common/kernel.h"

// Bottom-up merge sort of the indices 0 .. n-1 by their values, stable, so
// ties keep their original order (any order of ties would do).
void sort_design(const double *x, int n, double *sorted, int *order, int *work)
{
    int *from = order, *to = work;
    for (int i = 0; i < n; i++)
        from[i] = i;
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            const int mid = lo + width < n ? lo + width : n;
            const int hi = mid + width < n ? mid + width : n;
            int a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                to[out++] = x[from[b]] < x[from[a]] ? from[b++] : from[a++];
            while (a < mid)
                to[out++] = from[a++];
            while (b < hi)
                to[out++] = from[b++];
        }
        int *swap = from;
        from = to;
        to = swap;
    }
    for (int p = 0; p < n; p++) {
        order[p] = from[p];
        sorted[p] = x[from[p]];
    }
}

void window_run(const window_index *w, double t_low, double t_high, double h, int *begin,
                int *end)
{
    // From the first position whose u at t_low is not above the support: the
    // positions before it lie beyond the window of every point in
    // [t_low, t_high]. To the first position whose u at t_high is below it.
    const double *sorted = w->sorted;
    *begin = first_not(0, w->n, [&](int p) { return (t_low - sorted[p]) / h > kernel_support; });
    *end = first_not(*begin, w->n,
                     [&](int p) { return !((t_high - sorted[p]) / h < -kernel_support); });
}

// Marks the run's original indices in a bit set over the group and reads the
// set back word by word: linear in the run plus n / 64.
int window_list(const window_index *w, int begin, int end, int *list)
{
    if (end - begin >= w->n) {
        for (int i = 0; i < w->n; i++)
            list[i] = i;
        return w->n;
    }
    int first = w->n >> 6, last = 0;
    for (int p = begin; p < end; p++) {
        const int i = w->order[p];
        const int word = i >> 6;
        w->marks[word] |= 1ULL << (i & 63);
        first = word < first ? word : first;
        last = word > last ? word : last;
    }
    int count = 0;
    for (int word = first; word <= last; word++) {
        unsigned long long bits = w->marks[word];
        w->marks[word] = 0;
        while (bits) {
            list[count++] = (word << 6) + __builtin_ctzll(bits);
            bits &= bits - 1;
        }
    }
    return count;
}
