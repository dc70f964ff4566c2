// multiscale_stat when the heap fails: this program's own malloc, which the
// loaded library binds to, refuses one request after another.
#include "../bits.h"
#include "../libraries.h"
#include "../multiscale_sample.h"
#include "failing_heap.h"
#include "curve_contrast/stat_scratch.h"  // from compareCurves/src

#include <vector>

namespace {

// The scratch tables multiscale_stat takes, each by one request.
const int kTables = N_TABLES;

// Three groups of 4, 6 and 5 observations, 3 grid points, 2 bandwidths: the
// tables come in five sizes, so the order of the requests shows.
GroupedSample sample()
{
    const Group a = {{0.1, 0.4, 0.35, 0.8}, {1.0, 0.2, 0.5, -0.3}};
    const Group b = {{0.9, 0.05, 0.3, 0.55, 0.7, 0.2}, {0.4, 1.1, 0.9, 0.3, 0.6, 1.4}};
    const Group c = {{0.6, 0.15, 0.45, 0.95, 0.3}, {2.0, 1.5, 1.2, 0.7, 1.9}};
    return grouped({a, b, c}, {0.2, 0.5, 0.8}, {0.35, 0.5}, {0.1, 0.2});
}

struct Outcome {
    std::vector<double> square;
    heap_log log;
};

// Calls multiscale_stat with the heap armed around the call alone.
Outcome call_armed(const CurveContrast &cc, const GroupedSample &s, long fail_at,
                   int null_for_zero)
{
    Outcome o;
    o.square = guarded(square_cells(s), [&](double *out) {
        heap_arm(fail_at, null_for_zero);
        cc.multiscale_stat(s.y.data(), s.x.data(), s.sizes.data(), &s.n_total, &s.n_groups,
                           s.grid.data(), s.bandwidths.data(), &s.n_grid, &s.n_bandwidths,
                           s.corrections.data(), out);
        o.log = heap_disarm();
    }, "multiscale_stat");
    return o;
}

// Also shows that the library allocates through this program's malloc: were
// it bound to the C library's, the log would be empty.
TEST(AllocationFailure, TablesTakenInOrderAndAllReleased)
{
    CurveContrast cc;
    ASSERT_NE(cc.multiscale_stat, nullptr);
    const GroupedSample s = sample();
    const Outcome o = call_armed(cc, s, 0, 0);
    // The requests are the tables of stat_scratch.h, in order, for 15
    // observations in all and a largest group of 6.
    const stat_scratch_sizes sizes = stat_scratch_sizes_of(15, 6, s.n_groups, s.n_grid);
    ASSERT_EQ(o.log.requests, kTables);
    for (int t = 0; t < kTables; t++)
        EXPECT_EQ(o.log.size[t], (size_t)sizes.doubles[t] * sizeof(double)) << "table " << t;
    EXPECT_EQ(o.log.frees, kTables);
    EXPECT_EQ(o.log.live, 0);
    EXPECT_EQ(o.log.stray_frees, 0);
    const std::vector<double> plain = run(cc.multiscale_stat, s);
    for (size_t e = 0; e < plain.size(); e++)
        EXPECT_SAME_BITS(plain[e], o.square[e]) << "element " << e;
}

// Whichever table cannot be had: the ones already taken are released, no
// other request follows, and every element, the diagonal included, is NaN.
TEST(AllocationFailure, EachTableFailingInTurn)
{
    CurveContrast cc;
    const GroupedSample s = sample();
    for (long k = 1; k <= kTables; k++) {
        const Outcome o = call_armed(cc, s, k, 0);
        EXPECT_EQ(o.log.requests, k) << "failing request " << k;
        EXPECT_EQ(o.log.frees, k - 1) << "failing request " << k;
        EXPECT_EQ(o.log.live, 0) << "failing request " << k;
        EXPECT_EQ(o.log.stray_frees, 0) << "failing request " << k;
        for (size_t e = 0; e < o.square.size(); e++)
            EXPECT_NAN(o.square[e]) << "failing request " << k << ", element " << e;
    }
}

// A heap that answers null to every zero-byte request must not turn a table
// of no elements into a failure: the diagonal stays 0.0.
TEST(AllocationFailure, EmptyTablesAreNotFailures)
{
    CurveContrast cc;
    GroupedSample no_grid = sample();
    no_grid.n_grid = 0;
    GroupedSample no_data = grouped({Group(), Group()}, {0.5}, {0.3}, {0.0});
    for (const GroupedSample *s : {&no_grid, &no_data}) {
        const Outcome o = call_armed(cc, *s, 0, 1);
        EXPECT_EQ(o.log.requests, kTables);
        EXPECT_EQ(o.log.live, 0);
        for (int j = 0; j < s->n_groups; j++)
            for (int r = 0; r < s->n_groups; r++) {
                const double v = o.square[r + j * s->n_groups];
                if (r > j)
                    EXPECT_NAN(v) << "row " << r << ", column " << j;  // no statistic formed
                else
                    EXPECT_SAME_BITS(0.0, v) << "row " << r << ", column " << j;
            }
    }
}

}  // namespace
