// m_ll: the local linear estimate, by bits.
#include "bits.h"
#include "libraries.h"
#include "reference.h"

#include <limits>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Sample {
    std::vector<double> x, y;
};

double fit(const CurveContrast &cc, const Sample &s, double point, double h)
{
    return cc.m_ll(s.y.data(), s.x.data(), (int)s.x.size(), point, h);
}

// The estimate written out step by step, in the order of the algorithm.
double fit_by_steps(const Sample &s, double point, double h)
{
    constexpr auto K = reference_kernel;
    const int n = (int)s.x.size();
    double t1 = 0, t2 = 0;
    for (int i = 0; i < n; i++) {
        double u = (point - s.x[i]) / h, p = K(u) * u;
        t1 += p;
        t2 += p * u;
    }
    double nf = (double)(float)n, s1 = (t1 / nf) / h, s2 = (t2 / nf) / h;
    double d = 0, num = 0;
    for (int i = 0; i < n; i++) {
        double u = (point - s.x[i]) / h, w = K(u) * (s2 - u * s1);
        d += w;
        num += s.y[i] * w;
    }
    return num / d;
}

TEST(LocalLinear, WorkedExamples)
{
    CurveContrast cc;
    ASSERT_NE(cc.m_ll, nullptr);
    struct Case {
        Sample s;
        double point, h, expected;
    };
    const Sample line = {{0, 0.25, 0.5, 0.75}, {1, 1.5, 2, 2.5}};
    const Case cases[] = {
        // Symmetric window: T1 = 0, equal weights.
        {{{0.4, 0.6}, {1, 3}}, 0.5, 0.2, 2.0},
        // A parabola: 0.03515625 / 0.3515625.
        {{{0, 0.25, 0.5}, {0, 0.0625, 0.25}}, 0.25, 0.5, 0.1},
        // A straight line, reproduced also where the window is one-sided.
        {line, 0.0, 0.5, 1.0},
        {line, 0.375, 0.5, 1.75},
    };
    for (const Case &c : cases)
        EXPECT_SAME_BITS(c.expected, fit(cc, c.s, c.point, c.h))
            << "point " << c.point << ", h " << c.h;
}

// Design points beyond 1 are used like any other. Without the one at 1.125
// the fit at 1 is 3 exactly: u = 0.5 and 0, s1 = 0.5625, s2 = 0.28125, so
// the weight at 0.875 is 0.5625 (s2 - 0.5 s1) = 0 and the fit is y at 1.
TEST(LocalLinear, DesignPointsBeyondOneTakePart)
{
    CurveContrast cc;
    const Sample with = {{0.875, 1, 1.125}, {1, 3, 6}}, without = {{0.875, 1}, {1, 3}};
    EXPECT_SAME_BITS(3.0, fit(cc, without, 1.0, 0.25));
    EXPECT_SAME_BITS(fit_by_steps(with, 1.0, 0.25), fit(cc, with, 1.0, 0.25));
    EXPECT_NE(bits_of(3.0), bits_of(fit(cc, with, 1.0, 0.25)));
}

// The common factor 1 / (nf h) does not cancel in the last bits: these values
// pin the first pass's (k u) u, the division by the count before the
// bandwidth, and the count through single precision (unchanged below 2^24).
TEST(LocalLinear, OperationOrderInLastBits)
{
    CurveContrast cc;
    const Sample s = {{0.05, 0.11, 0.13, 0.2, 0.31, 0.37, 0.42}, {0.3, -1.2, 0.7, 2.5, 1.1, 0.4, -0.6}};
    for (double point : {0.0, 0.17, 0.3, 0.44})
        for (double h : {0.07, 0.15, 0.3})
            EXPECT_SAME_BITS(fit_by_steps(s, point, h), fit(cc, s, point, h))
                << "point " << point << ", h " << h;
}

TEST(LocalLinear, NoUsableWindowGivesNaN)
{
    CurveContrast cc;
    const double one[] = {0.9}, ys[] = {1.0};
    // No design point within h.
    EXPECT_NAN(cc.m_ll(ys, one, 1, 0.1, 0.2));
    // The only point in the window lies at the point itself: all weights zero.
    const Sample at_point = {{0.5, 0.95}, {5, 7}};
    EXPECT_NAN(fit(cc, at_point, 0.5, 0.2));
    // No observation: 0 / 0; a negative count visits nothing either.
    EXPECT_NAN(cc.m_ll(nullptr, nullptr, 0, 0.5, 0.2));
    EXPECT_NAN(cc.m_ll(nullptr, nullptr, -3, 0.5, 0.2));
    // h = 0: infinite distances times zero kernel values.
    EXPECT_NAN(fit(cc, {{0.4, 0.6}, {1, 3}}, 0.5, 0.0));
}

// A non-finite value anywhere in the group, inside the window or not, makes
// the estimate NaN: its zero weight still multiplies and adds.
TEST(LocalLinear, NonFiniteOutsideTheWindowPropagates)
{
    CurveContrast cc;
    const Sample cases[] = {
        {{0.4, 0.6, 0.99}, {1, 3, nan}},
        {{0.4, 0.6, 0.99}, {1, 3, inf}},
        {{0.4, 0.6, 0.99}, {1, 3, -inf}},
        {{0.4, 0.6, inf}, {1, 3, 0}},
        {{0.4, 0.6, nan}, {1, 3, 0}},
    };
    for (const Sample &s : cases)
        EXPECT_NAN(fit(cc, s, 0.5, 0.2));
    EXPECT_SAME_BITS(2.0, fit(cc, {{0.4, 0.6, 0.99}, {1, 3, 1e300}}, 0.5, 0.2));
}

}  // namespace
