// resample_stat when the heap fails: this program's own malloc, which the
// loaded library binds to, refuses the one request the library makes.
#include "../bits.h"
#include "../libraries.h"
#include "../resample_check.h"
#include "failing_heap.h"

#include <vector>

namespace {

struct ResampleStat {
    LoadedLibrary lib{RESAMPLE_STAT_LIB};
    ResampleStatFn *resample_stat = lib.routine<ResampleStatFn>("resample_stat");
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

}  // namespace
