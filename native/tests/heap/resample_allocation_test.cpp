// resample_stat and bootstrap_stat when the heap fails: this program's own
// malloc, which the loaded library binds to, refuses one request the
// library makes (resample_stat makes one; bootstrap_stat one for its
// tables, one for the multipliers and, without want_responses, one for a
// batch of resamples).
#include "../bits.h"
#include "../bootstrap_check.h"
#include "../libraries.h"
#include "failing_heap.h"

#include <vector>

namespace {

struct ResampleStat {
    LoadedLibrary lib{RESAMPLE_STAT_LIB};
    ResampleStatFn *resample_stat = lib.routine<ResampleStatFn>("resample_stat");
    BootstrapStatFn *bootstrap_stat = lib.routine<BootstrapStatFn>("bootstrap_stat");
};

ResampleRun call_armed(const ResampleStat &rs, const CurveContrast &cc, const ResampleCase &s,
                       long fail_at, heap_log *log, CheckLog *check)
{
    // The heap is armed around the library's call alone, by a routine of the
    // same signature that forwards to it.
    static ResampleStatFn *target;
    static long fail;
    static heap_log *out;
    target = rs.resample_stat;
    fail = fail_at;
    out = log;
    ResampleRoutines armed = {cc.multiscale_stat, cc.m_ll, nullptr};
    armed.resample_stat = [](const double *y, const double *x, const int *sizes, const int *nt,
                             const int *ng, const double *grid, const double *h,
                             const int *n_grid, const int *nb, const double *c, const int *nc,
                             const int *mask, const int *mode, double *v, double *stat,
                             const int *want, double *fits, double *normalised,
                             double *std_error) {
        heap_arm(fail, 0);
        target(y, x, sizes, nt, ng, grid, h, n_grid, nb, c, nc, mask, mode, v, stat, want, fits,
               normalised, std_error);
        *out = heap_disarm();
    };
    return run_resample(*check, armed, s, random_mask(s, 5), 0, {}, true);
}

TEST(ResampleAllocation, OneBlockTakenAndReleased)
{
    ResampleStat rs;
    CurveContrast cc;
    const ResampleCase s = random_case(12, 40);
    heap_log log;
    CheckLog check;
    call_armed(rs, cc, s, 0, &log, &check);
    EXPECT_EQ(log.requests, 1);
    EXPECT_EQ(log.live, 0);
    EXPECT_EQ(log.stray_frees, 0);
    EXPECT_EQ(check.failures, 0) << check.text;
}

TEST(ResampleAllocation, RefusedHeapGivesNaNEverywhere)
{
    ResampleStat rs;
    CurveContrast cc;
    const ResampleCase s = random_case(12, 40);
    heap_log log;
    CheckLog check;
    const ResampleRun run = call_armed(rs, cc, s, 1, &log, &check);
    EXPECT_EQ(log.requests, 1);
    EXPECT_EQ(log.live, 0);
    EXPECT_EQ(check.failures, 0) << check.text;  // nothing written out of bounds
    for (const std::vector<double> *v :
         {&run.stat, &run.variances, &run.fits, &run.normalised, &run.std_error})
        for (double e : *v)
            EXPECT_NAN(e);
}

// bootstrap_stat with the heap armed around the library's call alone, as
// above.
BootstrapRun bootstrap_armed(const ResampleStat &rs, const BootstrapCase &b, bool want,
                             long fail_at, heap_log *log, CheckLog *check)
{
    static BootstrapStatFn *target;
    static long fail;
    static heap_log *out;
    target = rs.bootstrap_stat;
    fail = fail_at;
    out = log;
    BootstrapRoutines armed = {rs.resample_stat, nullptr};
    armed.bootstrap_stat = [](const double *centre, const double *scale, const int *unit,
                              const int *n_units, const double *keys, const double *x,
                              const int *sizes, const int *nt, const int *ng, const double *grid,
                              const double *h, const int *n_grid, const int *nb, const double *c,
                              const int *nc, const int *mask, double *stat, const int *want,
                              double *responses) {
        heap_arm(fail, 0);
        target(centre, scale, unit, n_units, keys, x, sizes, nt, ng, grid, h, n_grid, nb, c, nc,
               mask, stat, want, responses);
        *out = heap_disarm();
    };
    return run_bootstrap(*check, armed, b, want);
}

// Many columns, so that the two-lane build would run several batches; the
// requests are counted with the heap that never fails.
TEST(BootstrapAllocation, BlocksTakenAndReleased)
{
    ResampleStat rs;
    const BootstrapCase b = random_bootstrap_case(12, 40);
    for (bool want : {true, false}) {
        heap_log log;
        CheckLog check;
        bootstrap_armed(rs, b, want, 0, &log, &check);
        EXPECT_EQ(log.requests, want ? 2 : 3);
        EXPECT_EQ(log.live, 0);
        EXPECT_EQ(log.stray_frees, 0);
        EXPECT_EQ(check.failures, 0) << check.text;
    }
}

// Whichever request fails, every statistic (and every response when asked
// for) is NaN, nothing is left allocated and nothing written out of bounds.
TEST(BootstrapAllocation, RefusedHeapGivesNaNEverywhere)
{
    ResampleStat rs;
    const BootstrapCase b = random_bootstrap_case(12, 40);
    for (bool want : {true, false}) {
        for (long fail_at = 1; fail_at <= (want ? 2 : 3); fail_at++) {
            heap_log log;
            CheckLog check;
            const BootstrapRun run = bootstrap_armed(rs, b, want, fail_at, &log, &check);
            EXPECT_GE(log.requests, fail_at) << "request " << fail_at << " refused";
            EXPECT_EQ(log.live, 0) << "request " << fail_at << " refused";
            EXPECT_EQ(check.failures, 0) << check.text;
            EXPECT_EQ(run.responses.size(), want ? b.unit.size() * b.s.n_columns : 0u);
            for (const std::vector<double> *v : {&run.stat, &run.responses})
                for (double e : *v)
                    EXPECT_NAN(e);
        }
    }
}

}  // namespace
