// bootstrap_stat, loaded by file name and looked up by name like
// resample_stat: its resamples against multipliers computed here
// independently, its statistics against resample_stat's on those resamples
// (bootstrap_check.h), and its edge cases; for the library as built and for
// its two-lane build with small batches of columns, so that a call runs
// several batches.
#include "bits.h"
#include "bootstrap_check.h"
#include "libraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Build {
    const char *name, *path;
};

void PrintTo(const Build &b, std::ostream *os)
{
    *os << b.name;
}

class BootstrapStatTest : public ::testing::TestWithParam<Build> {
protected:
    LoadedLibrary lib{GetParam().path};
    BootstrapRoutines f{lib.routine<ResampleStatFn>("resample_stat"),
                        lib.routine<BootstrapStatFn>("bootstrap_stat")};
};

const int kCases = 150;

TEST_P(BootstrapStatTest, ResamplesAndStatisticsOfRandomDesigns)
{
    for (int seed = 1; seed <= kCases; seed++) {
        CheckLog log;
        check_bootstrap(log, f, random_bootstrap_case(seed), seed, true);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
}

TEST_P(BootstrapStatTest, EachResampleDependsOnItsKeyAlone)
{
    for (int seed = 500; seed < 500 + kCases / 3; seed++) {
        CheckLog log;
        check_columns_alone(log, f, random_bootstrap_case(seed), seed);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
}

TEST_P(BootstrapStatTest, CallersFloatingPointModeChangesNothing)
{
    for (int seed = 900; seed < 906; seed++) {
        CheckLog log;
        check_bootstrap_float_modes(log, f, random_bootstrap_case(seed, 20), seed);
        EXPECT_EQ(log.failures, 0) << "case " << seed << "\n" << log.text;
    }
}

// A case whose every pair has a value at every position, so that a NaN
// statistic can only come from NaN responses.
BootstrapCase plain_case(int columns)
{
    BootstrapCase b;
    CaseRandom r(77);
    b.s.sizes = {40, 30, 25};
    b.s.n_groups = 3;
    b.s.n_pairs = 3;
    for (int i = 0; i < 95; i++)
        b.s.x.push_back(r.uniform());
    b.s.n_total = 95;
    b.s.grid = {0.2, 0.5, 0.8};
    b.s.n_grid = 3;
    b.s.bandwidths = {0.2, 0.35};
    b.s.corrections = {0.5, 0.1};
    b.s.n_bandwidths = 2;
    b.s.n_columns = columns;
    b.n_units = 30;
    for (int j = 0; j < 95; j++) {
        b.unit.push_back(1 + j % 30);
        b.centre.push_back(r.noise());
        b.scale.push_back(0.5 + r.uniform());
    }
    for (int c = 0; c < 2 * columns; c++)
        b.keys.push_back(key_word(r));
    return b;
}

// Every invalid key word, as the first word and as the second, in columns
// between valid ones: those columns' responses and statistics are NaN, the
// others' are those of their keys alone.
TEST_P(BootstrapStatTest, InvalidKeysPerColumn)
{
    const int n_invalid = sizeof invalid_key_words / sizeof invalid_key_words[0];
    BootstrapCase b = plain_case(4 * n_invalid + 1);
    for (int k = 0; k < n_invalid; k++) {
        b.keys[2 * (4 * k + 1)] = invalid_key_words[k];
        b.keys[2 * (4 * k + 3) + 1] = invalid_key_words[k];
    }
    CheckLog log;
    check_bootstrap(log, f, b, 1, true);
    const BootstrapRun run = run_bootstrap(log, f, b, true);
    for (int c = 0; c < b.s.n_columns; c++) {
        const bool invalid = c % 2 == 1;
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(std::isnan(run.stat[p + 3 * c]), invalid) << "column " << c;
        for (int j = 0; j < b.s.n_total; j++)
            EXPECT_EQ(std::isnan(run.responses[(size_t)c * b.s.n_total + j]), invalid)
                << "column " << c << ", row " << j;
        BootstrapCase one = b;
        one.s.n_columns = 1;
        one.keys.assign(b.keys.begin() + 2 * c, b.keys.begin() + 2 * c + 2);
        const BootstrapRun alone = run_bootstrap(log, f, one, true);
        for (int p = 0; p < 3; p++)
            EXPECT_SAME_BITS(alone.stat[p], run.stat[p + 3 * c]) << "column " << c;
    }
    EXPECT_EQ(log.failures, 0) << log.text;
}

// A unit out of range (below 1, above n_units, or n_units not positive)
// sets every statistic and every response to NaN.
TEST_P(BootstrapStatTest, UnitOutOfRangeGivesNaNEverywhere)
{
    struct Variant {
        int row, unit, n_units;
    };
    const Variant variants[] = {{0, 0, 30}, {94, 31, 30}, {50, -1, 30}, {7, 1 << 30, 30},
                                {0, 1, 0},  {0, 1, -3}};
    for (const Variant &v : variants) {
        BootstrapCase b = plain_case(5);
        b.unit[v.row] = v.unit;
        b.n_units = v.n_units;
        for (bool want : {true, false}) {
            CheckLog log;
            const BootstrapRun run = run_bootstrap(log, f, b, want);
            for (double e : run.stat)
                EXPECT_NAN(e);
            for (double e : run.responses)
                EXPECT_NAN(e);
            EXPECT_EQ(run.responses.size(), want ? 95u * 5u : 0u);
            EXPECT_EQ(log.failures, 0) << log.text;
        }
    }
}

// Without want_responses the resamples go to their blocks a few columns at
// a time, through the residual table (two groups) or a table of their own
// (many groups), and a column the plain estimators or the window route need
// is drawn again: the statistics are those of the responses through
// resample_stat, bit for bit, for columns filling several blocks and part
// of one, with responses NaN in some rows (the plain estimators) or above
// 2^400 (the window route's variances).
TEST_P(BootstrapStatTest, DrawnIntoTheirBlocksAsTheResponsesGiveThem)
{
    struct Design {
        std::vector<int> sizes;
        int columns;
        double odd;  // the centre of every 7th row of group 1 (0: none)
    };
    const Design designs[] = {{{150, 130}, 45, 0.0},
                              {{150, 130}, 19, __builtin_nan("")},
                              {{150, 130}, 37, 0x1.0p401},
                              {{30, 25, 28, 31, 26, 29}, 41, 0.0},
                              {{30, 25, 28, 31, 26, 29}, 23, 0x1.0p402}};
    int seed = 1;
    for (const Design &d : designs) {
        BootstrapCase b;
        CaseRandom r(300 + seed);
        b.s.sizes = d.sizes;
        b.s.n_groups = (int)d.sizes.size();
        b.s.n_pairs = b.s.n_groups * (b.s.n_groups - 1) / 2;
        for (int n : d.sizes)
            b.s.n_total += n;
        for (int j = 0; j < b.s.n_total; j++)
            b.s.x.push_back(r.uniform());
        b.s.grid = {0.1, 0.3, 0.5, 0.7, 0.9};
        b.s.n_grid = 5;
        b.s.bandwidths = {0.08, 0.15, 0.3};
        b.s.corrections = {1.2, 0.8, 0.3};
        b.s.n_bandwidths = 3;
        b.s.n_columns = d.columns;
        b.n_units = b.s.n_total;
        for (int j = 0; j < b.s.n_total; j++) {
            const bool odd = d.odd != 0.0 && j >= d.sizes[0] && j % 7 == 0;
            b.unit.push_back(j + 1);
            b.centre.push_back(odd ? d.odd : b.s.x[j] * b.s.x[j] + r.noise());
            b.scale.push_back(0.2 + r.uniform());
        }
        for (int c = 0; c < 2 * d.columns; c++)
            b.keys.push_back(key_word(r));
        b.keys[2 * (d.columns / 2)] = invalid_key_words[0];  // one NaN column
        CheckLog log;
        check_bootstrap(log, f, b, seed, false);
        EXPECT_EQ(log.failures, 0) << "design " << seed << "\n" << log.text;
        seed++;
    }
}

// No observation, no group or no resample writes nothing.
TEST_P(BootstrapStatTest, NothingToDoWritesNothing)
{
    for (int variant = 0; variant < 6; variant++) {
        BootstrapCase b = plain_case(3);
        const int value = variant % 2 == 0 ? 0 : -1;
        (variant < 2 ? b.s.n_total : variant < 4 ? b.s.n_groups : b.s.n_columns) = value;
        // the outputs keep the sizes of the case as it was, so any write shows
        const BootstrapCase sized = plain_case(3);
        std::vector<int> all(sized.s.mask_cells(), 1);
        std::vector<double> stat = guarded_buffer(3 * 3), responses = guarded_buffer(95 * 3);
        const int want = 1;
        f.bootstrap_stat(b.centre.data(), b.scale.data(), b.unit.data(), &b.n_units,
                         b.keys.data(), b.s.x.data(), b.s.sizes.data(), &b.s.n_total,
                         &b.s.n_groups, b.s.grid.data(), b.s.bandwidths.data(), &b.s.n_grid,
                         &b.s.n_bandwidths, b.s.corrections.data(), &b.s.n_columns, all.data(),
                         stat.data() + resample_guard_cells, &want,
                         responses.data() + resample_guard_cells);
        for (double e : stat)
            EXPECT_EQ(bits_of(e), resample_guard) << "variant " << variant;
        for (double e : responses)
            EXPECT_EQ(bits_of(e), resample_guard) << "variant " << variant;
    }
}

// SplitMix64's finalising mix undone, so that a key can be chosen whose
// first output is a given one.
std::uint64_t undo_xorshift(std::uint64_t y, int s)
{
    std::uint64_t x = y;
    for (int k = 0; k < 64 / s + 1; k++)
        x = y ^ (x >> s);
    return x;
}

std::uint64_t inverse_odd(std::uint64_t a)
{
    std::uint64_t x = a;
    for (int k = 0; k < 6; k++)
        x *= 2 - a * x;
    return x;
}

std::uint64_t key_with_first_output(std::uint64_t z)
{
    z = undo_xorshift(z, 31) * inverse_odd(0x94D049BB133111EBULL);
    z = undo_xorshift(z, 27) * inverse_odd(0xBF58476D1CE4E5B9ULL);
    return undo_xorshift(z, 30) - 0x9E3779B97F4A7C15ULL;
}

// The library's logarithm through its multipliers: keys chosen so that the
// first uniform of multiplier 0 is (i + 1/2) 2^-52 for i from 0 to 2^52 - 1
// in every binade, so that the products reach from about 2^-60 to 1 evenly
// in their exponent (the other multipliers' products from the plain keys);
// each multiplier is one that a logarithm within one ulp of the C library's
// gives (bootstrap_check.h, check_bootstrap).
TEST_P(BootstrapStatTest, LogarithmWithinOneUlpOverManyArguments)
{
    BootstrapCase b = plain_case(1);
    CaseRandom r(99);
    const int per_binade = 12;
    b.s.n_columns = 53 * per_binade;
    b.keys.clear();
    for (int e = 0; e <= 52; e++) {
        for (int k = 0; k < per_binade; k++) {
            const std::uint64_t half = e == 0 ? 0 : 1ULL << (e - 1);
            const std::uint64_t i = half + (std::uint64_t)(r.uniform() * (double)half);
            const std::uint64_t z = i << 12 | (std::uint64_t)r.below(4096);
            const std::uint64_t key = key_with_first_output(z);
            ASSERT_EQ(splitmix_output(key, 1), z);
            b.keys.push_back((double)(key >> 32));
            b.keys.push_back((double)(key & 0xffffffffULL));
        }
    }
    CheckLog log;
    check_bootstrap(log, f, b, 99, true);
    EXPECT_EQ(log.failures, 0) << log.text;
}

INSTANTIATE_TEST_SUITE_P(Builds, BootstrapStatTest,
                         ::testing::Values(Build{"as_built", RESAMPLE_STAT_LIB},
                                           Build{"two_lanes_small_batches",
                                                 RESAMPLE_STAT_TWO_LANES_LIB}),
                         [](const ::testing::TestParamInfo<Build> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
