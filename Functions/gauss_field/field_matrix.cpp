// cov_matrix with the work that pairs share done once. Every element keeps
// the bits of covariance(), by three facts about its sums:
//  - the nodes increase with their index, so the nodes a pair admits are one
//    run of indices, and its moments and squared norm depend on that run
//    only: all interior pairs share one set, and a small cache serves the
//    rest;
//  - the first pair's factor (s2 - s1 u) K(u) and location u h1 + t1 depend
//    on the column alone;
//  - in the cross sum z = ((u h1 + t1) - t2) / h2 never decreases with the
//    node index, so the nodes with K(z) != 0 form one run; every other
//    admitted node adds a * (+0.0 * f) with a and f finite, a zero that
//    leaves the sum (which starts at +0.0 and so is never -0.0) unchanged.
// A pair whose point or bandwidth is not finite, or whose bandwidth is not
// positive, and a pair of pairs whose factor f is not finite at the ends of
// the run, are computed by covariance() itself. Nothing is allocated: the
// tables live on the stack.

#include "cross_sum.h"
#include "field_nodes.h"
#include "../common/wide_lanes.h"  // and lanes.h

namespace {

// The sums of one pair that depend on its run of admitted nodes.
struct pair_sums {
    int first, last;  // admitted nodes first .. last - 1
    moments m;
    double norm;      // squared norm, the sum / 250
};

bool regular(double t, double h)
{
    return is_finite(t) && is_finite(h) && h > 0.0;
}

// The first index in [lo, FIELD_NODES) whose node is above bound, or
// FIELD_NODES; a bound that is not NaN.
int first_above(const double *u, int lo, double bound)
{
    int hi = FIELD_NODES;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (u[mid] > bound)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The first index in [lo, FIELD_NODES) whose node is not below bound.
int first_not_below(const double *u, int lo, double bound)
{
    int hi = FIELD_NODES;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (u[mid] < bound)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Moments and norms by run, direct-mapped; a collision only costs a
// recomputation.
enum { CACHE = 512 };

struct sums_cache {
    int key[CACHE];
    moments m[CACHE];
    double e[CACHE];
};

pair_sums sums_of(double t, double h, const double *u, sums_cache *cache)
{
    const window w = window_of(t, h);
    pair_sums s;
    s.first = first_above(u, 0, w.lower);
    s.last = first_not_below(u, s.first, w.upper);
    const int key = s.first * (FIELD_NODES + 1) + s.last;
    const unsigned slot = ((unsigned)key * 2654435761u) >> 23;  // 9 bits
    if (cache->key[slot] != key) {
        const auto every = [](double) { return true; };
        cache->key[slot] = key;
        cache->m[slot] = moments_over(s.first, s.last, every);
        cache->e[slot] = norm_over(s.first, s.last, cache->m[slot], every);
    }
    s.m = cache->m[slot];
    s.norm = cache->e[slot] / 250.0;
    return s;
}

// The first index in [lo, hi) at which the nondecreasing sequence
// z(i) = (p[i] - t2) / h2 is not below (below = true) or is above (below =
// false) the bound, searched from the estimate `guess`: two exact tests
// confirm a good guess; otherwise bisection on the side it points to.
int first_past(const double *p, int lo, int hi, double t2, double h2, double bound, bool below,
               double guess)
{
    const auto before = [&](int i) {
        const double z = (p[i] - t2) / h2;
        return below ? z < bound : !(z > bound);
    };
    int at = guess > lo ? (guess < hi ? (int)guess : hi) : lo;  // NaN goes to lo
    if (at > lo && !before(at - 1))
        hi = at - 1;
    else if (at < hi && before(at))
        lo = at + 1;
    else
        return at;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The nodes of [lo, hi) whose z lies in [-1, 1], the only ones at which
// K(z) can differ from +0.0. The guesses solve z = -1 and z = 1 for the node
// index in exact arithmetic, u = i / 250 - 1; only the search depends on
// them, never the result.
void kernel_run(const double *p, int lo, int hi, double t1, double h1, double t2, double h2,
                int *begin, int *end)
{
    const double low = ((t2 - h2 - t1) / h1 + 1.0) * 250.0;
    const double high = ((t2 + h2 - t1) / h1 + 1.0) * 250.0 + 1.0;
    *begin = first_past(p, lo, hi, t2, h2, -1.0, true, low);
    *end = first_past(p, *begin, hi, t2, h2, 1.0, false, high);
}

// A row waiting for its cross sum, to be done together with the next one.
struct pending_row {
    cross_row sum;
    double *out;
    double d;  // the denominator 2 sqrt(E1 E2)
};

// Whether f = s2' - (v s1') / h2 is finite over the first pair's nodes: f is
// monotone in v, so its values at the two ends decide. |s1'| and s2' never
// exceed 2 (each is a sum of 500 terms below 0.75 in size, / 250), so for
// moderate v and h2 no division is needed to know.
bool factor_finite(double v_low, double v_high, double h2, moments s2)
{
    const double big = 1e100, small = 1e-100;
    if (v_low >= -big && v_low <= big && v_high >= -big && v_high <= big && h2 >= small)
        return true;
    return is_finite(s2.s2 - (v_low * s2.s1) / h2) && is_finite(s2.s2 - (v_high * s2.s1) / h2);
}

}  // namespace

// Rows are taken in blocks whose sums are computed once; for each block the
// columns pass in order, each with its factor and locations, and the rows of
// a column go through their cross sums two at a time.
enum { ROW_BLOCK = 256 };

void covariance_lower_triangle(const double *points, const double *widths, int n,
                               double *cov_out)
{
    static_assert(CACHE == 512, "the slot takes the top 9 bits");
    double u[FIELD_NODES], a[FIELD_NODES], p[FIELD_NODES];
    pair_sums row_sums[ROW_BLOCK];
    bool row_regular[ROW_BLOCK];
    // No run has a negative key. Distinct marks per slot keep the compiler
    // from turning the loop into a call of memset, which this library does
    // not import.
    sums_cache cache;
    for (int i = 0; i < CACHE; i++)
        cache.key[i] = -1 - i;
    for (int i = 0; i < FIELD_NODES; i++)
        u[i] = node(i);
    const bool wide = wide_lanes_usable();

    for (int r0 = 1; r0 < n; r0 += ROW_BLOCK) {
        const int r1 = n - r0 > ROW_BLOCK ? r0 + ROW_BLOCK : n;
        for (int r = r0; r < r1; r++) {
            row_regular[r - r0] = regular(points[r], widths[r]);
            if (row_regular[r - r0])
                row_sums[r - r0] = sums_of(points[r], widths[r], u, &cache);
        }
        for (int c = 0; c + 1 < r1; c++) {
            const double t1 = points[c], h1 = widths[c];
            const bool first_regular = regular(t1, h1);
            pair_sums s1 = {0, 0, {0.0, 0.0}, 0.0};
            if (first_regular) {
                s1 = sums_of(t1, h1, u, &cache);
                for (int i = s1.first; i < s1.last; i++) {
                    a[i] = (s1.m.s2 - s1.m.s1 * u[i]) * kernel_epanc(u[i]);
                    p[i] = u[i] * h1 + t1;
                }
            }
            pending_row held[2];
            int waiting = 0;
            for (int r = c + 1 > r0 ? c + 1 : r0; r <= r1; r++) {
                if (r == r1 || waiting == 2) {
                    if (waiting == 2)
                        cross_sums(a, p, &held[0].sum, &held[1].sum, wide);
                    else if (waiting == 1)
                        cross_sum(a, p, &held[0].sum, wide);
                    for (int w = 0; w < waiting; w++) {
                        const pending_row &h = held[w];
                        *h.out = (root(h1 / h.sum.h2) * (h.sum.g / 250.0)) / h.d;
                    }
                    waiting = 0;
                    if (r == r1)
                        break;
                }
                const double t2 = points[r], h2 = widths[r];
                double *out = &cov_out[r + c * n];
                if (!first_regular || !row_regular[r - r0]) {
                    *out = covariance(t1, t2, h1, h2);
                    continue;
                }
                const pair_sums &s2 = row_sums[r - r0];
                const double q = root(s2.norm * s1.norm);
                pending_row &h = held[waiting];
                h.sum.begin = h.sum.end = s1.first;
                if (s1.first < s1.last) {
                    if (!factor_finite(p[s1.first] - t2, p[s1.last - 1] - t2, h2, s2.m)) {
                        *out = covariance(t1, t2, h1, h2);
                        continue;
                    }
                    kernel_run(p, s1.first, s1.last, t1, h1, t2, h2, &h.sum.begin, &h.sum.end);
                }
                h.sum.t2 = t2;
                h.sum.h2 = h2;
                h.sum.s2 = s2.m;
                h.out = out;
                h.d = q + q;
                waiting++;
            }
        }
    }
}
