// sigma: the residual variance of one group, by bits.
#include "bits.h"
#include "libraries.h"

#include <limits>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Sample {
    std::vector<double> x, y;
};

double variance(const CurveContrast &cc, const Sample &s, double h)
{
    return cc.sigma(s.y.data(), s.x.data(), (int)s.x.size(), h);
}

double fit_at(const CurveContrast &cc, const Sample &s, double point, double h)
{
    return cc.m_ll(s.y.data(), s.x.data(), (int)s.x.size(), point, h);
}

TEST(ResidualVariance, WorkedExamples)
{
    CurveContrast cc;
    ASSERT_NE(cc.sigma, nullptr);
    struct Case {
        Sample s;
        double h, expected;
    };
    const Case cases[] = {
        // Fits 0, 0.4, 0; one residual of 0.6: 0.36 / 3, no degrees-of-freedom
        // correction.
        {{{0.25, 0.5, 0.75}, {0, 1, 0}}, 0.5, 0.12},
        // A straight line is reproduced by every fit.
        {{{0, 0.25, 0.5, 0.75}, {1, 1.5, 2, 2.5}}, 0.5, 0.0},
        {{{0, 0.25, 0.5}, {1, 1.5, 2}}, 0.8, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_SAME_BITS(c.expected, variance(cc, c.s, c.h)) << "h " << c.h;
}

// The observation at 1.2 gives no residual and is not counted, but it
// enters the fits: without it the three points on a line give 0.
TEST(ResidualVariance, OutsidePointEntersTheFit)
{
    CurveContrast cc;
    const Sample s = {{0, 0.25, 0.5, 1.2}, {1, 1.5, 2, 0}};
    double q = 0.0;
    for (int i = 0; i < 3; i++) {
        const double r = s.y[i] - fit_at(cc, s, s.x[i], 0.8);
        q += r * r;
    }
    const double v = variance(cc, s, 0.8);
    EXPECT_SAME_BITS(q / 3.0, v);
    EXPECT_GT(v, 0.0);
}

// Q accumulated in index order from the loaded m_ll at each counted design
// point, divided by the number of residuals. The ends of [0, 1] count
// (-0.0 too); the neighbouring doubles outside do not, nor does a NaN design
// point, but all of them take part in every fit.
TEST(ResidualVariance, CountsOnlyDesignPointsInTheUnitInterval)
{
    CurveContrast cc;
    const double below_zero = -4.9e-324, above_one = 1.0000000000000002;
    const Sample s = {{0.0, 0.2, -0.0, 0.45, below_zero, 0.6, 1.0, 0.8, above_one, 0.35, 0.1},
                      {0.3, -1.1, 0.8, 2.4, 1.9, 0.2, -0.7, 1.3, 0.5, -0.4, 0.9}};
    const int n = (int)s.x.size();
    for (double h : {0.25, 0.4, 0.9}) {
        double q = 0.0;
        int count = 0;
        for (int i = 0; i < n; i++) {
            if (s.x[i] == below_zero || s.x[i] == above_one)
                continue;
            const double r = s.y[i] - cc.m_ll(s.y.data(), s.x.data(), n, s.x[i], h);
            q += r * r;
            count++;
        }
        ASSERT_EQ(9, count);
        EXPECT_SAME_BITS(q / 9.0, variance(cc, s, h)) << "h " << h;
    }
}

TEST(ResidualVariance, DegenerateInputsGiveNaN)
{
    CurveContrast cc;
    const Sample cases[] = {
        // No design point in [0, 1]: 0 / 0.
        {{1.5}, {1}},
        // A non-finite value anywhere, counted or not, spoils every fit.
        {{0.2, 0.4, 0.6, 1.3}, {1, 2, 3, nan}},
        {{0.2, 0.4, 0.6, 1.3}, {1, 2, 3, inf}},
        {{0.2, 0.4, 0.6, nan}, {1, 2, 3, 0}},
        {{0.2, 0.4, 0.6, -inf}, {1, 2, 3, 0}},
    };
    for (const Sample &s : cases)
        EXPECT_NAN(variance(cc, s, 0.5)) << "first design point " << s.x[0];
    // The fit at 0.1 has only its own observation in its window.
    EXPECT_NAN(variance(cc, {{0.1, 0.5, 0.52}, {1, 2, 3}}, 0.1));
    EXPECT_NAN(cc.sigma(nullptr, nullptr, 0, 0.5));
    EXPECT_NAN(cc.sigma(nullptr, nullptr, -2, 0.5));
}

}  // namespace
