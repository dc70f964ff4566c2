// resample_stat's pilot_fit, the bootstrap's pooled local linear fit by
// running window sums, against the plain sums over each window written here
// (O(n^2)): on random designs with ties, tiny samples, gaps wider than the
// bandwidth and clusters, the window sums to 1e-11 of their terms' size,
// the fits and leverages to 1e-9 and the fallback rows exactly; and the
// inputs it refuses.
#include "libraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Fit {
    std::vector<double> fit, leverage, s0, s1, s2, den, count;
    std::vector<int> fallback;
    explicit Fit(int n)
        : fit(n, -1.0), leverage(n, -1.0), s0(n, -1.0), s1(n, -1.0), s2(n, -1.0), den(n, -1.0),
          count(n, -1.0), fallback(n, -1)
    {
    }
};

// The definition, one window at a time.
Fit reference_fit(const std::vector<double> &x, const std::vector<double> &y, double h)
{
    const int n = (int)x.size();
    Fit f(n);
    const double h2 = h * h;
    for (int i = 0; i < n; i++) {
        double m0 = 0, m1 = 0, m2 = 0, k0 = 0, k1 = 0, sum_y = 0;
        int count = 0;
        bool distinct = false;
        for (int j = 0; j < n; j++) {
            if (!(x[j] > x[i] - h && x[j] < x[i] + h))
                continue;
            const double d = x[j] - x[i], k = h2 - d * d;
            m0 += k;
            m1 += k * d;
            m2 += k * d * d;
            k0 += k * y[j];
            k1 += k * d * y[j];
            sum_y += y[j];
            count++;
            distinct = distinct || x[j] != x[i];
        }
        if (!distinct)
            m1 = m2 = 0.0;
        const double den = m2 * m0 - m1 * m1, value = (m2 * k0 - m1 * k1) / den;
        const bool bad = !std::isfinite(value) || !(den > 1e-10 * std::max(m2 * m0, 0x1.0p-1022));
        f.s0[i] = m0;
        f.s1[i] = m1;
        f.s2[i] = m2;
        f.den[i] = den;
        f.count[i] = count;
        f.fallback[i] = bad;
        f.fit[i] = bad ? sum_y / count : value;
        f.leverage[i] = bad ? 1.0 / count : h2 * m2 / den;
    }
    return f;
}

class PilotFitTest : public ::testing::Test {
protected:
    LoadedLibrary lib{RESAMPLE_STAT_LIB};
    PilotFitFn *pilot_fit = lib.routine<PilotFitFn>("pilot_fit");

    Fit call(std::vector<double> x, std::vector<double> y, double h) const
    {
        const int n = (int)x.size();
        Fit f(n);
        pilot_fit(&n, x.data(), y.data(), &h, f.fit.data(), f.leverage.data(), f.s0.data(),
                  f.s1.data(), f.s2.data(), f.den.data(), f.count.data(), f.fallback.data());
        return f;
    }
};

// A design of one of five kinds, sorted by x then y as the package sorts it.
void random_design(std::mt19937_64 &rng, int kind, int n, std::vector<double> &x,
                   std::vector<double> &y)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<std::pair<double, double>> rows;
    for (int i = 0; i < n; i++) {
        double v = u(rng);
        if (kind == 1)
            v = std::round(v * 20.0) / 20.0;                    // ties
        else if (kind == 2)
            v = v < 0.5 ? 0.3 * v : 0.7 + 0.3 * (v - 0.5) / 0.5;  // a gap of 0.4
        else if (kind == 3)
            v = (double)(rng() % 4) / 3.0;                     // four points 1/3 apart
        else if (kind == 4)
            v = 0.5 + 1e-6 * v;                                // one cluster
        rows.push_back({v, std::sin(6.0 * v) + z(rng)});
    }
    std::sort(rows.begin(), rows.end());
    x.clear();
    y.clear();
    for (auto &r : rows) {
        x.push_back(r.first);
        y.push_back(r.second);
    }
}

TEST_F(PilotFitTest, MatchesThePlainSums)
{
    std::mt19937_64 rng(35);
    const int sizes[] = {1, 2, 3, 5, 8, 40, 300, 2000};
    const double widths[] = {0.1, 0.1, 0.02, 0.3};
    for (int call_no = 0; call_no < 400; call_no++) {
        std::vector<double> x, y;
        const int n = sizes[rng() % 8], kind = (int)(rng() % 5);
        const double h = widths[rng() % 4];
        random_design(rng, kind, n, x, y);
        const Fit got = call(x, y, h), want = reference_fit(x, y, h);
        for (int i = 0; i < n; i++) {
            const double c = want.count[i], h2 = h * h;
            SCOPED_TRACE(::testing::Message() << "call " << call_no << " kind " << kind
                                              << " n " << n << " row " << i);
            ASSERT_EQ(got.count[i], c);
            ASSERT_EQ(got.fallback[i], want.fallback[i]);
            EXPECT_NEAR(got.s0[i], want.s0[i], 1e-11 * h2 * c);
            EXPECT_NEAR(got.s1[i], want.s1[i], 1e-11 * h2 * h * c);
            EXPECT_NEAR(got.s2[i], want.s2[i], 1e-11 * h2 * h2 * c);
            EXPECT_NEAR(got.den[i], want.den[i], 1e-11 * h2 * h2 * h2 * c * c);
            EXPECT_NEAR(got.fit[i], want.fit[i], 1e-9 * (1.0 + std::fabs(want.fit[i])));
            EXPECT_NEAR(got.leverage[i], want.leverage[i], 1e-9);
        }
    }
}

// A line is fitted exactly by every window of two or more distinct points;
// a window of one distinct point is its mean with leverage 1 / count.
TEST_F(PilotFitTest, LinesAndLonePoints)
{
    const std::vector<double> x = {0.0, 0.01, 0.02, 0.5, 0.5, 0.5, 0.9, 0.95, 1.0};
    std::vector<double> y;
    for (double v : x)
        y.push_back(2.0 - 3.0 * v);
    y[4] = 7.0;
    const Fit f = call(x, y, 0.1);
    for (int i : {0, 1, 2, 6, 7, 8}) {
        EXPECT_EQ(f.fallback[i], 0);
        EXPECT_NEAR(f.fit[i], 2.0 - 3.0 * x[i], 1e-13);
    }
    for (int i : {3, 4, 5}) {
        EXPECT_EQ(f.fallback[i], 1);
        EXPECT_EQ(f.s1[i], 0.0);
        EXPECT_EQ(f.s2[i], 0.0);
        EXPECT_EQ(f.fit[i], (y[3] + y[4] + y[5]) / 3.0);
        EXPECT_EQ(f.leverage[i], 1.0 / 3.0);
        EXPECT_EQ(f.count[i], 3.0);
    }
}

// Unsorted designs, values that are not finite, bandwidths out of range and
// points so large that the window misses them: NaN throughout.
TEST_F(PilotFitTest, RefusedInputsGiveNaN)
{
    const double nan = std::nan("");
    struct Case {
        std::vector<double> x, y;
        double h;
    };
    const std::vector<Case> cases = {
        {{0.1, 0.0, 0.3}, {1, 2, 3}, 0.1},       {{0.0, nan, 0.3}, {1, 2, 3}, 0.1},
        {{0.0, 0.2, 0.3}, {1, INFINITY, 3}, 0.1}, {{0.0, 0.2, 0.3}, {1, 2, 3}, 0.0},
        {{0.0, 0.2, 0.3}, {1, 2, 3}, -0.1},     {{0.0, 0.2, 0.3}, {1, 2, 3}, nan},
        {{0.0, 0.2, 0.3}, {1, 2, 3}, 0x1.0p70}, {{0.0, 1e30, 2e30}, {1, 2, 3}, 0.1},
    };
    for (const Case &c : cases) {
        const Fit f = call(c.x, c.y, c.h);
        for (size_t i = 0; i < c.x.size(); i++) {
            EXPECT_TRUE(std::isnan(f.fit[i]) && std::isnan(f.leverage[i]) && std::isnan(f.s0[i]) &&
                        std::isnan(f.s1[i]) && std::isnan(f.s2[i]) && std::isnan(f.den[i]) &&
                        std::isnan(f.count[i]));
            EXPECT_EQ(f.fallback[i], 0);
        }
    }
}

}  // namespace
