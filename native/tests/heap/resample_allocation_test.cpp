// resample_stat and bootstrap_stat when the heap fails: this program's own
// malloc, which the loaded library binds to, refuses one request the
// library makes (resample_stat makes one; bootstrap_stat one for its
// tables, one for the multipliers and, without want_responses, one for a
// batch of resamples; global_stat one; bootstrap_global one for its
// tables and bootstrap_stat's, without want_responses).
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

// global_stat (given columns and from keys) and bootstrap_global with one
// request refused: every output NaN (bootstrap_global's first request is
// its components' tables; a refusal of one of bootstrap_stat's, which
// follow, leaves stat NaN), nothing left allocated; with none refused, the
// requests counted and all released.
TEST(GlobalAllocation, RefusedHeapGivesNaNEverywhere)
{
    LoadedLibrary lib{RESAMPLE_STAT_LIB};
    GlobalStatFn *global_stat = lib.routine<GlobalStatFn>("global_stat");
    BootstrapGlobalFn *bootstrap_global = lib.routine<BootstrapGlobalFn>("bootstrap_global");
    BootstrapCase b = random_bootstrap_case(12, 40);
    const ResampleCase &d = b.s;
    for (int &u : b.unit)  // every unit in range
        u = u < 1 || u > b.n_units ? 1 : u;
    const int ng = d.n_groups, np = d.n_pairs, nc = d.n_columns, n_l2 = 2, components = 15;
    const double l2[2] = {0.4, 0.9}, effect_h = 0.5, floor = 0.0;
    std::vector<int> mask(d.mask_cells() + 1, 1);
    std::vector<double> y((size_t)d.n_total * nc);
    for (size_t e = 0; e < y.size(); e++)
        y[e] = 0.001 * (double)(e % 977);
    // mode 0: given columns, 1: from keys, 2: bootstrap_global
    for (int mode = 0; mode < 3; mode++) {
        const long requests = mode < 2 ? 1 : 4;  // bootstrap_global: 1 + bootstrap_stat's 3
        for (long fail_at = 0; fail_at <= requests; fail_at++) {
            std::vector<double> stat((size_t)np * nc + 1, 1.0), variances((size_t)ng * nc, 1.0),
                lines((size_t)2 * ng * nc, 1.0), pair_wald((size_t)np * nc + 1, 1.0),
                global_wald((size_t)nc, 1.0), pair_l2((size_t)np * n_l2 * nc + 1, 1.0),
                effect((size_t)np * nc + 1, 1.0);
            const int keyed = mode == 1;
            heap_arm(fail_at, 0);
            if (mode < 2)
                global_stat(y.data(), &keyed, b.centre.data(), b.scale.data(), b.unit.data(),
                            &b.n_units, b.keys.data(), d.x.data(), d.sizes.data(), &d.n_total,
                            &d.n_groups, d.grid.data(), &d.n_grid, l2, &n_l2, &effect_h, &floor,
                            &components, &d.n_columns, variances.data(), lines.data(),
                            pair_wald.data(), global_wald.data(), pair_l2.data(), effect.data());
            else
                bootstrap_global(b.centre.data(), b.scale.data(), b.unit.data(), &b.n_units,
                                 b.keys.data(), d.x.data(), d.sizes.data(), &d.n_total,
                                 &d.n_groups, d.grid.data(), d.bandwidths.data(), &d.n_grid,
                                 &d.n_bandwidths, d.corrections.data(), &d.n_columns,
                                 mask.data(), stat.data(), l2, &n_l2, &effect_h, &floor,
                                 &components, variances.data(), lines.data(), pair_wald.data(),
                                 global_wald.data(), pair_l2.data(), effect.data());
            const heap_log log = heap_disarm();
            EXPECT_EQ(log.live, 0) << "mode " << mode << ", request " << fail_at;
            EXPECT_EQ(log.stray_frees, 0) << "mode " << mode << ", request " << fail_at;
            if (fail_at == 0) {
                EXPECT_EQ(log.requests, requests) << "mode " << mode;
                continue;
            }
            if (mode < 2 || fail_at == 1) {
                for (const std::vector<double> *v : {&variances, &lines, &global_wald})
                    for (double e : *v)
                        EXPECT_NAN(e) << "mode " << mode << ", request " << fail_at;
                for (const std::vector<double> *v : {&pair_wald, &pair_l2, &effect})
                    for (size_t e = 0; e + 1 < v->size(); e++)
                        EXPECT_NAN((*v)[e]) << "mode " << mode << ", request " << fail_at;
            }
            if (mode == 2)
                for (size_t e = 0; e + 1 < stat.size(); e++)
                    EXPECT_NAN(stat[e]) << "request " << fail_at;
        }
    }
}

}  // namespace
