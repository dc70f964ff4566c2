// multiscale_stat on samples built to show one behaviour each: the structure
// of its output square, the running maxima, the counts through single
// precision, each also against the composition of the library's own m_ll,
// dens, sigma and ker_scaling, by bits. Random samples against that
// composition: fast_paths_test.cpp.
#include "bits.h"
#include "libraries.h"
#include "multiscale_sample.h"
#include "reference.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();


std::vector<double> expected(const CurveContrast &cc, const GroupedSample &s)
{
    const BuildingBlocks b = {cc.m_ll, cc.dens, cc.sigma, cc.ker_scaling};
    return guarded(square_cells(s), [&](double *out) {
        reference_multiscale_stat(b, s.y.data(), s.x.data(), s.sizes.data(), s.n_total,
                                  s.n_groups, s.grid.data(), s.bandwidths.data(), s.n_grid,
                                  s.n_bandwidths, s.corrections.data(), out);
    }, "reference");
}

void expect_same_square(const std::vector<double> &want, const std::vector<double> &got,
                        const std::string &what)
{
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t e = 0; e < want.size(); e++)
        EXPECT_SAME_BITS(want[e], got[e]) << what << ", element " << e;
}

// A smooth curve with a little deterministic noise, its design points spread
// over [lo, hi] and visited out of order.
Group curve(int n, double lo, double hi, double tilt, int seed)
{
    Group g;
    for (int r = 0; r < n; r++) {
        const int slot = (r * 7 + seed) % n;  // a permutation when n is not a multiple of 7
        const double x = lo + (hi - lo) * (slot + 0.5) / n;
        g.x.push_back(x);
        g.y.push_back(tilt * x + 0.5 * x * x + ((r * 37 + seed * 11) % 17 - 8) / 40.0);
    }
    return g;
}

const std::vector<Group> three_groups = {curve(12, 0, 1, 1.0, 1), curve(9, 0, 1, -0.5, 2),
                                         curve(15, 0, 1, 2.0, 3)};

// Counts that leave nothing to compute: the square is cleared (or, with no
// grid point, its pairs say NaN), and no group writes nothing at all.
TEST(MultiscaleStat, DegenerateCounts)
{
    CurveContrast cc;
    enum Expect { ZEROS, NAN_PAIRS };
    struct Case {
        const char *name;
        void (*change)(GroupedSample &);
        Expect expect;
    };
    const Case cases[] = {
        {"no bandwidth", [](GroupedSample &s) { s.n_bandwidths = 0; }, ZEROS},
        {"negative bandwidth count", [](GroupedSample &s) { s.n_bandwidths = -2; }, ZEROS},
        {"one group", [](GroupedSample &s) { s.n_groups = 1; }, ZEROS},
        {"no group", [](GroupedSample &s) { s.n_groups = 0; }, ZEROS},
        {"negative group count", [](GroupedSample &s) { s.n_groups = -3; }, ZEROS},
        {"no grid point", [](GroupedSample &s) { s.n_grid = 0; }, NAN_PAIRS},
        {"negative grid count", [](GroupedSample &s) { s.n_grid = -4; }, NAN_PAIRS},
    };
    for (const Case &c : cases) {
        GroupedSample s = grouped(three_groups, {0.1, 0.5, 0.9}, {0.3, 0.5}, {0.4, 0.1});
        c.change(s);
        const std::vector<double> got = run(cc.multiscale_stat, s);  // guards checked here
        ASSERT_EQ((int)got.size(), square_cells(s)) << c.name;
        for (int j = 0; j < s.n_groups; j++)
            for (int r = 0; r < s.n_groups; r++) {
                const double v = got[r + j * s.n_groups];
                if (c.expect == NAN_PAIRS && r > j)
                    EXPECT_NAN(v) << c.name << ", row " << r << ", column " << j;
                else
                    EXPECT_SAME_BITS(0.0, v) << c.name << ", row " << r << ", column " << j;
            }
        expect_same_square(expected(cc, s), got, c.name);
    }
}

// With groups 0, 1, 2 the statistics sit at indices 1, 2 and 5, and each is
// the statistic of its pair alone (with the same n_total, so the same shares).
// An empty group makes its own pairs NaN and leaves the other pair alone.
TEST(MultiscaleStat, PairPositionsAndEmptyGroup)
{
    CurveContrast cc;
    const std::vector<double> grid = {0.0, 0.2, 0.45, 0.7, 1.0}, bw = {0.25, 0.4}, corr = {0.3, 0.6};
    for (bool empty_middle : {false, true}) {
        std::vector<Group> groups = three_groups;
        if (empty_middle)
            groups[1] = Group();
        const GroupedSample s = grouped(groups, grid, bw, corr);
        const std::vector<double> got = run(cc.multiscale_stat, s);
        expect_same_square(expected(cc, s), got, "three groups");
        const int index[3][3] = {{-1, 1, 2}, {-1, -1, 5}, {-1, -1, -1}};
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) {
                if (index[j][k] < 0) {
                    EXPECT_SAME_BITS(0.0, got[k + j * 3]) << "row " << k << ", column " << j;
                    continue;
                }
                GroupedSample pair = grouped({groups[j], groups[k]}, grid, bw, corr);
                pair.n_total = s.n_total;
                const double alone = run(cc.multiscale_stat, pair)[1];
                EXPECT_SAME_BITS(alone, got[index[j][k]]) << "pair " << j << ", " << k;
                if (empty_middle && (j == 1 || k == 1))
                    EXPECT_NAN(alone);
                else
                    EXPECT_TRUE(std::isfinite(alone)) << "pair " << j << ", " << k;
            }
    }
}

// y and x framed by NaN cells on both sides: a read outside the n_total
// values brings a NaN into a group's sums and shows in its statistics.
std::vector<double> run_framed(MultiscaleStatFn *fn, const GroupedSample &s)
{
    const int n = s.n_total > 0 ? s.n_total : 0;
    std::vector<double> y(n + 2 * kGuardCells, nan), x(n + 2 * kGuardCells, nan);
    std::copy(s.y.begin(), s.y.begin() + n, y.begin() + kGuardCells);
    std::copy(s.x.begin(), s.x.begin() + n, x.begin() + kGuardCells);
    return guarded(square_cells(s), [&](double *out) {
        fn(y.data() + kGuardCells, x.data() + kGuardCells, s.sizes.data(), &s.n_total,
           &s.n_groups, s.grid.data(), s.bandwidths.data(), &s.n_grid, &s.n_bandwidths,
           s.corrections.data(), out);
    }, "multiscale_stat");
}

// Sizes that do not fit the vectors of n_total values: a negative size is an
// empty group that leaves the later groups in place, a group reaching past
// n_total is cut there and the groups after it are empty. Each call gives
// the bits of the call with the sizes that are left, which keeps to the
// vectors, and the reference follows the same rule.
TEST(MultiscaleStat, SizesBeyondTheVectorsAreCut)
{
    CurveContrast cc;
    struct Case {
        std::vector<int> sizes;
        int n_total;
        std::vector<int> left;
    };
    const Case cases[] = {
        {{-1, 3, 1}, 4, {0, 3, 1}},
        {{-1, 12, 9}, 21, {0, 12, 9}},
        {{12, -5, 9}, 21, {12, 0, 9}},
        {{12, 9, 20}, 36, {12, 9, 15}},
        {{12, 30, 15}, 36, {12, 24, 0}},
        {{INT_MIN, INT_MAX, 4}, 36, {0, 36, 0}},
        {{12, 9, 15}, 0, {0, 0, 0}},
        {{12, 9, 15}, -7, {0, 0, 0}},
    };
    const GroupedSample all = grouped(three_groups, {0.1, 0.5, 0.9}, {0.3, 0.5}, {0.4, 0.1});
    int finite = 0;
    for (const Case &c : cases) {
        GroupedSample s = all;
        s.sizes = c.sizes;
        s.n_total = c.n_total;
        s.y.resize(c.n_total > 0 ? c.n_total : 0);
        s.x.resize(s.y.size());
        GroupedSample cut = s;
        cut.sizes = c.left;
        const std::string what = "sizes " + std::to_string(c.sizes[0]) + ", " +
                                 std::to_string(c.sizes[1]) + ", " + std::to_string(c.sizes[2]) +
                                 " with n_total " + std::to_string(c.n_total);
        const std::vector<double> want = run(cc.multiscale_stat, cut);
        expect_same_square(want, run_framed(cc.multiscale_stat, s), what);
        expect_same_square(want, expected(cc, s), what + ", reference");
        for (double v : want)
            finite += std::isfinite(v) && v != 0.0;
    }
    // The cases keep six pairs of two groups with enough observations.
    EXPECT_EQ(finite, 6);
}

// Identical groups: num is 0 at every grid point, so the statistic is the
// largest of -c over the bandwidths, exactly.
TEST(MultiscaleStat, IdenticalGroupsGiveLargestNegatedCorrection)
{
    CurveContrast cc;
    const Group g = curve(20, 0, 1, 1.5, 4);
    const GroupedSample s = grouped({g, g}, {0.0, 0.3, 0.6, 1.0}, {0.2, 0.35, 0.5}, {0.5, 0.2, 0.9});
    EXPECT_SAME_BITS(-0.2, run(cc.multiscale_stat, s)[1]);
}

// The running maxima: over grid points a NaN in first place sticks and a
// later one is skipped; over bandwidths the first pair maximum is stored even
// when negative or NaN, and a later one replaces it only if greater.
TEST(MultiscaleStat, RunningMaxima)
{
    CurveContrast cc;
    // Group 0 has no design point within 0.1 of 0.05: its fit there is NaN.
    const std::vector<Group> groups = {curve(25, 0.3, 1, 1.0, 5), curve(25, 0, 1, -1.0, 6)};
    auto stat = [&](std::vector<double> grid, std::vector<double> bw, std::vector<double> corr) {
        return run(cc.multiscale_stat, grouped(groups, grid, bw, corr))[1];
    };
    const double at_06 = stat({0.6}, {0.1}, {0.0}), wide = stat({0.6}, {0.3}, {0.0});
    ASSERT_TRUE(std::isfinite(at_06) && std::isfinite(wide) && at_06 != wide);

    EXPECT_NAN(stat({0.05, 0.6}, {0.1}, {0.0})) << "NaN at the first grid point";
    EXPECT_SAME_BITS(at_06, stat({0.6, 0.05}, {0.1}, {0.0})) << "NaN at a later grid point";
    EXPECT_NAN(stat({0.6}, {-0.2, 0.1}, {0.0, 0.0})) << "negative first bandwidth";
    EXPECT_SAME_BITS(at_06, stat({0.6}, {0.1, -0.2}, {0.0, 0.0})) << "negative later bandwidth";

    // Subtracting a correction is monotone, so it commutes with the maximum.
    const double low = stat({0.6}, {0.1}, {1e3});
    EXPECT_SAME_BITS(at_06 - 1e3, low);
    EXPECT_LT(low, 0.0) << "the first bandwidth's value is stored even when negative";
    EXPECT_SAME_BITS(at_06 - 0.5, stat({0.6}, {0.1, 0.3}, {0.5, wide - at_06 + 1.0}))
        << "a smaller later value does not replace";
    EXPECT_SAME_BITS(wide - 0.5, stat({0.6}, {0.1, 0.3}, {at_06 - wide + 1.0, 0.5}))
        << "a greater later value replaces";
}

// The value at one grid point and bandwidth written out with F and the shares
// given explicitly.
double one_point(const CurveContrast &cc, const Group &a, const Group &b, double t, double h,
                 double F, double share_a, double share_b)
{
    const int na = (int)a.x.size(), nb = (int)b.x.size();
    const double fa = cc.m_ll(a.y.data(), a.x.data(), na, t, h);
    const double fb = cc.m_ll(b.y.data(), b.x.data(), nb, t, h);
    const double da = cc.dens(a.x.data(), na, t, h), db = cc.dens(b.x.data(), nb, t, h);
    const double va = cc.sigma(a.y.data(), a.x.data(), na, h);
    const double vb = cc.sigma(b.y.data(), b.x.data(), nb, h);
    const double num = std::sqrt(F * h) * (fa - fb);
    const double rad = (va / share_a / da + vb / share_b / db) * cc.ker_scaling(t, h);
    return reference_abs(num / std::sqrt(rad)) - 0.25;
}

// The shares are single-precision quotients and n_total enters through
// single precision: 16777217 counts as 16777216, in the root of F h and in
// the shares alike.
TEST(MultiscaleStat, CountsThroughSinglePrecision)
{
    CurveContrast cc;
    struct Case {
        int na, nb, n_total;
        double F, share_a, share_b;
    };
    const Case cases[] = {
        {3, 6, 9, 9.0, 0.3333333432674408, 0.6666666865348816},
        {5, 2, 7, 7.0, 0.7142857313156128, 0.2857142984867096},
        {12, 20, 16777217, 16777216.0, 12.0 / 16777216.0, 20.0 / 16777216.0},
    };
    const double t = 0.4, h = 0.45;
    for (const Case &c : cases) {
        const Group a = curve(c.na, 0, 1, 1.0, 7), b = curve(c.nb, 0.1, 0.9, -2.0, 8);
        GroupedSample s = grouped({a, b}, {t}, {h}, {0.25});
        s.n_total = c.n_total;
        const double got = run(cc.multiscale_stat, s)[1];
        const double want = one_point(cc, a, b, t, h, c.F, c.share_a, c.share_b);
        EXPECT_SAME_BITS(want, got) << "n_total " << c.n_total;
        // n_total in double precision, in the root alone or in the shares
        // alone, would give other bits. (Both at once nearly cancel: F enters
        // the numerator and, through the shares, the denominator.)
        const double total = c.n_total, share_a = c.na / total, share_b = c.nb / total;
        if (total != c.F)
            EXPECT_NE(bits_of(want), bits_of(one_point(cc, a, b, t, h, total, c.share_a, c.share_b)))
                << "n_total " << c.n_total;
        EXPECT_NE(bits_of(want), bits_of(one_point(cc, a, b, t, h, c.F, share_a, share_b)))
            << "n_total " << c.n_total;
    }
    // 16777217 and 16777216 are the same count.
    const Group a = curve(12, 0, 1, 1.0, 7), b = curve(20, 0.1, 0.9, -2.0, 8);
    GroupedSample s = grouped({a, b}, {0.2, 0.5, 0.8}, {0.3, 0.5}, {0.1, 0.2});
    s.n_total = 16777216;
    const double at_power = run(cc.multiscale_stat, s)[1];
    s.n_total = 16777217;
    EXPECT_SAME_BITS(at_power, run(cc.multiscale_stat, s)[1]);
}

}  // namespace
