// resample_stat against multiscale_stat, both loaded by file name and looked
// up by name: the statistics of every column over many random designs
// (resample_check.h), with every position marked, with random masks, with
// the variances given, and the per-position outputs; and fit_inflation
// against its plain rule (fit_inflation_check.h); for the library as built
// and for its two-lane build with small batches of columns.
#include "bits.h"
#include "fit_inflation_check.h"
#include "libraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct ResampleStat {
    explicit ResampleStat(const char *path) : lib(path) {}
    LoadedLibrary lib;
    ResampleStatFn *resample_stat = lib.routine<ResampleStatFn>("resample_stat");
    FitInflationFn *fit_inflation = lib.routine<FitInflationFn>("fit_inflation");
};

struct Build {
    const char *name, *path;
};

void PrintTo(const Build &b, std::ostream *os)
{
    *os << b.name;
}

class ResampleStatTest : public ::testing::TestWithParam<Build> {
protected:
    CurveContrast cc;
    ResampleStat rs{GetParam().path};
    ResampleRoutines routines() const { return {cc.multiscale_stat, cc.m_ll, rs.resample_stat}; }
    InflationRoutines inflation() const { return {cc.dens, cc.ker_scaling, rs.fit_inflation}; }

    // Column 0's residual variances are sigma's on each group.
    void check_variances_of_column_zero(CheckLog &log, const ResampleCase &s,
                                        const ResampleRun &run) const
    {
        const std::vector<GroupSpan> spans = group_spans(s);
        for (int i = 0; i < s.n_bandwidths; i++)
            for (int g = 0; g < s.n_groups; g++)
                compare_bits(log, "variance of group " + std::to_string(g),
                             cc.sigma(s.y.data() + spans[g].offset, s.x.data() + spans[g].offset,
                                      spans[g].size, s.bandwidths[i]),
                             run.variances[g + s.n_groups * i]);
    }
};

const int kCases = 150;

TEST_P(ResampleStatTest, EveryColumnHasTheBitsOfMultiscaleStat)
{
    for (int seed = 1; seed <= kCases; seed++) {
        const ResampleCase s = random_case(seed);
        CheckLog log;
        const ResampleRun run = check_all_positions(log, routines(), s, seed);
        check_variances_of_column_zero(log, s, run);
        check_given_variances(log, routines(), s, seed, run);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
}

TEST_P(ResampleStatTest, MaskedPositionsComposeFromMultiscaleStat)
{
    for (int seed = 1000; seed < 1000 + kCases / 2; seed++) {
        const ResampleCase s = random_case(seed, 6);
        CheckLog log;
        check_masked(log, routines(), s, seed, 3);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
}

TEST_P(ResampleStatTest, PositionsOfColumnZero)
{
    for (int seed = 2000; seed < 2000 + kCases / 3; seed++) {
        const ResampleCase s = random_case(seed, 5);
        CheckLog log;
        check_positions(log, routines(), s, seed);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
}

TEST_P(ResampleStatTest, CallersFloatingPointModeChangesNothing)
{
    for (int seed = 3000; seed < 3010; seed++) {
        CheckLog log;
        check_float_modes(log, routines(), random_case(seed, 34), seed);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
}

// The standard error is sqrt((s2_j / p_j / f_j + s2_k / p_k / f_k) S) / sqrt(n h),
// from the building blocks of curve_contrast.
TEST_P(ResampleStatTest, StandardErrorFromTheBuildingBlocks)
{
    const ResampleCase s = random_case(31, 3);
    CheckLog log;
    const ResampleRun run = run_resample(log, routines(), s, {}, 0, {}, true);
    const double total = (double)(float)s.n_total;
    for (int i = 0; i < s.n_bandwidths; i++) {
        const double h = s.bandwidths[i];
        for (int m = 0; m < s.n_grid; m++) {
            std::vector<double> a, f;
            for (const GroupSpan &g : group_spans(s)) {
                const double share = (double)((float)g.size / (float)s.n_total);
                a.push_back(cc.sigma(s.y.data() + g.offset, s.x.data() + g.offset, g.size, h) /
                            share);
                f.push_back(cc.dens(s.x.data() + g.offset, g.size, s.grid[m], h));
            }
            int p = 0;
            for (int j = 0; j < s.n_groups - 1; j++)
                for (int k = j + 1; k < s.n_groups; k++, p++) {
                    const double rad = (a[j] / f[j] + a[k] / f[k]) * cc.ker_scaling(s.grid[m], h);
                    EXPECT_SAME_BITS(std::sqrt(rad) / std::sqrt(total * h),
                                     run.std_error[p + s.n_pairs * (m + s.n_grid * i)]);
                }
        }
    }
    EXPECT_EQ(log.failures, 0) << log.text;
}

// Groups of thousands of observations, where one column's residual variances
// take the window route of multiscale_stat and many columns' the weight rows
// (in the two-lane build the last batch of the twenty columns takes the
// window route as well): a design with ties, one reaching past [0, 1], tiny
// windows (empty ones among them) and wide ones, and a response that is not
// finite in one column, which leaves that column's group to the plain
// estimators.
TEST_P(ResampleStatTest, LargeGroupsByBothRoutes)
{
    CaseRandom r(61);
    ResampleCase base;
    base.sizes = {2500, 1500, 1000};
    base.n_groups = 3;
    base.n_pairs = 3;
    for (int g = 0; g < 3; g++)
        for (int i = 0; i < base.sizes[g]; i++)
            base.x.push_back(g == 0 ? r.uniform() : g == 1 ? r.below(65) / 64.0
                                                           : r.uniform() * 1.2 - 0.1);
    base.n_total = (int)base.x.size();
    base.grid = {0.5, 0.0, 0.03, 0.25, 0.61, 0.9, 1.0};
    base.n_grid = (int)base.grid.size();
    base.bandwidths = {0.05, 0.0004, 0.01, 0.3};
    base.corrections = {2.5, 1.8, 0.9, 0.2};
    base.n_bandwidths = 4;
    for (int columns : {1, 3, 20}) {
        ResampleCase s = base;
        s.n_columns = columns;
        for (int c = 0; c < columns; c++)
            for (int i = 0; i < s.n_total; i++)
                s.y.push_back(s.x[i] * (1.0 - s.x[i]) * (c % 3) + r.noise());
        if (columns == 3)
            s.y[(size_t)s.n_total + 3000] = __builtin_nan("");
        CheckLog log;
        const ResampleRun run = check_all_positions(log, routines(), s, columns);
        // The first position of every pair has a value, so that no statistic
        // is NaN whatever the variances, but those of the group whose response
        // is not finite.
        for (int c = 0; c < columns; c++)
            for (int p = 0; p < s.n_pairs; p++)
                EXPECT_EQ(std::isnan(run.stat[p + s.n_pairs * c]), columns == 3 && c == 1 && p != 1)
                    << columns << " columns, column " << c << ", pair " << p;
        check_variances_of_column_zero(log, s, run);
        EXPECT_EQ(log.failures, 0) << columns << " columns\n" << log.text;
    }
}

// The residual variances by running sums (variance_mode 2) against sigma's,
// to the stated tolerance, on the random designs of the other checks and on
// designs that strain the sums (resample_check.h), and on the large groups
// above; every column's statistics are those of its own variances.
TEST_P(ResampleStatTest, RunningSumsAgreeWithSigma)
{
    for (int seed = 1; seed <= kCases; seed++) {
        CheckLog log;
        check_running_variances(log, routines(), random_case(seed, 12), seed, 12);
        check_running_variances(log, routines(), running_case(seed + 5000), seed + 5000, 12);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
    CaseRandom r(62);
    ResampleCase s;
    s.sizes = {3000, 2000};
    s.n_groups = 2;
    s.n_pairs = 1;
    for (int g = 0; g < 2; g++)
        for (int i = 0; i < s.sizes[g]; i++)
            s.x.push_back(g == 0 ? r.uniform() : r.below(257) / 256.0);
    s.n_total = (int)s.x.size();
    s.grid = {0.1, 0.5, 0.95};
    s.n_grid = 3;
    s.bandwidths = {0.0004, 0.003, 0.05, 0.3};
    s.corrections = {2.5, 1.8, 0.9, 0.2};
    s.n_bandwidths = 4;
    s.n_columns = 20;
    for (int c = 0; c < s.n_columns; c++)
        for (int i = 0; i < s.n_total; i++)
            s.y.push_back(5.0 + s.x[i] * (1.0 - s.x[i]) * (c % 3) + r.noise());
    CheckLog log;
    check_running_variances(log, routines(), s, 62, 3);
    EXPECT_EQ(log.failures, 0) << log.text;
}

// Where the running sums do not apply, variance_mode 2 takes sigma's routes:
// the window route for a few columns, the weight rows for more, applied
// block by block (the residuals of one block are kept at a time). A group
// with two distinct design points closer than 2^-100 bandwidths and one with
// a design point more than 2^500 bandwidths away, beside a group that the
// sums take; column counts on both sides of the window route's limit and of
// the blocks' widths. Every column's statistics are those of its own
// variances, and these agree with sigma's.
TEST_P(ResampleStatTest, RunningSumsGiveWayToSigmasRoutes)
{
    CaseRandom r(63);
    ResampleCase base;
    base.sizes = {300, 200, 150};
    base.n_groups = 3;
    base.n_pairs = 3;
    for (int i = 0; i < 300; i++)
        base.x.push_back(r.uniform());
    for (int i = 0; i < 200; i++)
        base.x.push_back(i == 7 ? 1e-40 : i == 8 ? 2e-40 : r.uniform());
    for (int i = 0; i < 150; i++)
        base.x.push_back(i == 11 ? 1e200 : r.uniform());
    base.n_total = 650;
    base.grid = {0.1, 0.4, 0.75};
    base.n_grid = 3;
    base.bandwidths = {0.05, 0.01, 0.2};
    base.corrections = {1.5, 0.5, 0.2};
    base.n_bandwidths = 3;
    for (int columns : {1, 5, 9, 33, 37}) {
        ResampleCase s = base;
        s.n_columns = columns;
        for (int c = 0; c < columns; c++)
            for (int i = 0; i < s.n_total; i++)
                s.y.push_back(s.x[i] * (1.0 - s.x[i]) * (c % 3) + r.noise());
        CheckLog log;
        check_running_variances(log, routines(), s, 63, columns);
        EXPECT_EQ(log.failures, 0) << columns << " columns\n" << log.text;
    }
}

// The running sums' bits are those recorded, in the build as made and in
// the two-lane build with batches of one block.
TEST_P(ResampleStatTest, RunningSumsGiveTheRecordedBits)
{
    CheckLog log;
    check_running_fingerprint(log, routines());
    EXPECT_EQ(log.failures, 0) << log.text;
}

// Edge cases: no bandwidth or no grid point leaves every statistic NaN (no
// position is compared); no column or no group writes nothing.
TEST_P(ResampleStatTest, NothingToCompare)
{
    ResampleCase s = random_case(7, 3);
    for (int variant = 0; variant < 2; variant++) {
        ResampleCase e = s;
        (variant == 0 ? e.n_bandwidths : e.n_grid) = 0;
        CheckLog log;
        const ResampleRun run = run_resample(log, routines(), e, {}, 0, {}, true);
        for (double v : run.stat)
            EXPECT_NAN(v);
        EXPECT_EQ(log.failures, 0) << log.text;
    }
    for (int variant = 0; variant < 2; variant++) {
        ResampleCase e = s;
        (variant == 0 ? e.n_columns : e.n_groups) = 0;
        CheckLog log;
        const ResampleRun run = run_resample(log, routines(), e, {}, 0, {}, true);
        for (double v : run.stat)
            EXPECT_EQ(bits_of(v), resample_guard);
        for (double v : run.variances)
            EXPECT_EQ(bits_of(v), resample_guard);
        EXPECT_EQ(log.failures, 0) << log.text;
    }
}

// Every cell of fit_inflation has the bits of the plain rule, in every
// floating-point mode of the caller (every third case); no group, grid point
// or bandwidth writes nothing.
TEST_P(ResampleStatTest, FitInflationHasTheBitsOfThePlainRule)
{
    for (int seed = 1; seed <= kCases; seed++) {
        CheckLog log;
        check_fit_inflation(log, inflation(), random_case(seed, 1), seed, seed % 3 == 0);
        EXPECT_EQ(log.failures, 0) << log.text;
    }
    const ResampleCase s = random_case(11, 1);
    for (int variant = 0; variant < 3; variant++) {
        ResampleCase e = s;
        (variant == 0 ? e.n_groups : variant == 1 ? e.n_grid : e.n_bandwidths) = 0;
        CheckLog log;
        EXPECT_TRUE(run_inflation(log, inflation(), e).empty());
        EXPECT_EQ(log.failures, 0) << log.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ResampleStatTest,
                         ::testing::Values(Build{"as_built", RESAMPLE_STAT_LIB},
                                           Build{"two_lanes_small_batches",
                                                 RESAMPLE_STAT_TWO_LANES_LIB}),
                         [](const ::testing::TestParamInfo<Build> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
