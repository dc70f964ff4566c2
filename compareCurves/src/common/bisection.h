// Bisection over an index range.
#ifndef BISECTION_H
#define BISECTION_H

// The first index in [lo, hi) at which before(i) is false, or hi; before
// must be true on a prefix of the range and false on the rest.
template <class Before> static inline int first_not(int lo, int hi, Before before)
{
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

#endif
