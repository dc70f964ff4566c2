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

#include "field_matrix.h"

#include "../common/arithmetic.h"
#include "../common/bisection.h"
#include "../common/kernel.h"
#include "../common/wide_lanes.h"
#include "covariance.h"
#include "cross_sum.h"
#include "field_nodes.h"

namespace {

// The sums of one pair that depend on its run of admitted nodes.
struct pair_sums {
    int first, last;  // admitted nodes first .. last - 1
    moments m;
    double norm;      // squared norm, the sum / NODES_PER_UNIT
};

bool regular(double t, double h)
{
    return is_finite(t) && is_finite(h) && h > 0.0;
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
    // The admitted nodes: from the first above the lower bound to the last
    // below the upper one (neither bound is NaN for a regular pair).
    const node_bounds b = node_bounds_of(t, h);
    pair_sums s;
    s.first = first_not(0, FIELD_NODES, [&](int i) { return !(u[i] > b.lower); });
    s.last = first_not(s.first, FIELD_NODES, [&](int i) { return u[i] < b.upper; });
    const int key = s.first * (FIELD_NODES + 1) + s.last;
    const unsigned slot = ((unsigned)key * 2654435761u) >> 23;  // 9 bits
    if (cache->key[slot] != key) {
        const auto every = [](double) { return true; };
        cache->key[slot] = key;
        cache->m[slot] = moments_over(s.first, s.last, every);
        cache->e[slot] = norm_over(s.first, s.last, cache->m[slot], every);
    }
    s.m = cache->m[slot];
    s.norm = cache->e[slot] / NODES_PER_UNIT;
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
    return first_not(lo, hi, before);
}

// The nodes of [lo, hi) whose z lies in the kernel's support [-1, 1], the
// only ones at which K(z) can differ from +0.0. The guesses solve z = -1 and
// z = 1 for the node index in exact arithmetic, u = i / 250 - 1; only the
// search depends on them, never the result.
void kernel_run(const double *p, int lo, int hi, double t1, double h1, double t2, double h2,
                int *begin, int *end)
{
    const double reach = kernel_support * h2;
    const double low = ((t2 - reach - t1) / h1 + 1.0) * NODES_PER_UNIT;
    const double high = ((t2 + reach - t1) / h1 + 1.0) * NODES_PER_UNIT + 1.0;
    *begin = first_past(p, lo, hi, t2, h2, -kernel_support, true, low);
    *end = first_past(p, *begin, hi, t2, h2, kernel_support, false, high);
}

// A row waiting for its cross sum, to be done together with the next one.
struct pending_row {
    cross_row sum;
    double *out;
    double d;  // the denominator 2 sqrt(E1 E2)
};

// A bound on |s1'| and s2': each is a sum of FIELD_NODES terms K(u) u or
// K(u) u u over nodes with |u| <= 1, so of size at most kernel_peak, divided
// by NODES_PER_UNIT (1.5 for this kernel).
constexpr double moment_bound = FIELD_NODES * kernel_peak / NODES_PER_UNIT;

// Whether f = s2' - (v s1') / h2 is finite over the first pair's nodes: f is
// monotone in v, so its values at the two ends decide. For |v| <= big and
// h2 >= small, |f| stays below moment_bound (1 + big / small), far from
// overflow, so no division is needed to know.
bool factor_finite(double v_low, double v_high, double h2, moments m2)
{
    constexpr double big = 1e100, small = 1e-100;
    static_assert(moment_bound * (1.0 + big / small) < 1e300, "f stays finite within the bounds");
    if (v_low >= -big && v_low <= big && v_high >= -big && v_high <= big && h2 >= small)
        return true;
    return is_finite(m2.s2 - (v_low * m2.s1) / h2) && is_finite(m2.s2 - (v_high * m2.s1) / h2);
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
            pair_sums column = {0, 0, {0.0, 0.0}, 0.0};
            if (first_regular) {
                column = sums_of(t1, h1, u, &cache);
                for (int i = column.first; i < column.last; i++) {
                    a[i] = (column.m.s2 - column.m.s1 * u[i]) * kernel_epanc(u[i]);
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
                        *h.out = (root(h1 / h.sum.h2) * (h.sum.g / NODES_PER_UNIT)) / h.d;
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
                const pair_sums &row = row_sums[r - r0];
                const double q = root(row.norm * column.norm);
                pending_row &h = held[waiting];
                h.sum.begin = h.sum.end = column.first;
                if (column.first < column.last) {
                    if (!factor_finite(p[column.first] - t2, p[column.last - 1] - t2, h2, row.m)) {
                        *out = covariance(t1, t2, h1, h2);
                        continue;
                    }
                    kernel_run(p, column.first, column.last, t1, h1, t2, h2, &h.sum.begin,
                               &h.sum.end);
                }
                h.sum.t2 = t2;
                h.sum.h2 = h2;
                h.sum.m2 = row.m;
                h.out = out;
                h.d = q + q;
                waiting++;
            }
        }
    }
}
