// dens: the boundary-corrected kernel density of the design, by bits.
#include "bits.h"
#include "libraries.h"
#include "reference.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

constexpr auto K = reference_kernel;

// The kernel mass written out step by step: 1 in the interior, a 200-node
// left-point sum from the cut over [lo, 1] at the left end and from -1 over
// [-1, hi] at the right end, each from zero; the right end's sum wins.
double mass_by_steps(double t, double h)
{
    double c = 1.0;
    const double lo = (-t) / h;
    if (lo > -1.0) {
        const double delta = (t / h + 1.0) / 200.0;
        c = 0.0;
        for (int i = 0; i < 200; i++)
            c += K((double)i * delta + lo) * delta;
    }
    const double hi = (1.0 - t) / h;
    if (hi < 1.0) {
        const double delta = (hi + 1.0) / 200.0;
        c = 0.0;
        for (int i = 0; i < 200; i++)
            c += K((double)i * delta - 1.0) * delta;
    }
    return c;
}

double density(const CurveContrast &cc, const std::vector<double> &x, double point, double h)
{
    return cc.dens(x.data(), (int)x.size(), point, h);
}

TEST(DesignDensity, WorkedExamples)
{
    CurveContrast cc;
    ASSERT_NE(cc.dens, nullptr);
    struct Case {
        std::vector<double> x;
        double point, h, expected;
    };
    const Case cases[] = {
        // Interior: c = 1, 0.75 / 1 / 0.2 / 1.
        {{0.5}, 0.5, 0.2, 3.75},
        // Two points symmetric about the point, u = +-0.5:
        // ((0.5625 + 0.5625) / 2) / 0.25 / 1.
        {{0.375, 0.625}, 0.5, 0.25, 2.25},
    };
    for (const Case &c : cases)
        EXPECT_SAME_BITS(c.expected, density(cc, c.x, c.point, c.h))
            << "point " << c.point << ", h " << c.h;
}

// The kernel mass, seen through a single design point at the evaluation
// point: dens = (0.75 / h) / c.
double mass_seen(const CurveContrast &cc, double point, double h)
{
    return (0.75 / h) / density(cc, {point}, point, h);
}

// Which sum gives the mass: the left block [lo, 1], the right block
// [-1, hi], the right one where both ends cut the window, 1 in the
// interior; the two ends are not mirrors of each other in their last bits.
TEST(DesignDensity, KernelMassOfEachEnd)
{
    CurveContrast cc;
    struct Case {
        double point, h;
        const char *what;
    };
    const Case cases[] = {
        {0.0, 0.5, "left sum over [0, 1]"},
        {0.0, 0.1, "left sum over [0, 1]"},
        {1.0, 0.5, "right sum over [-1, 0]"},
        {1.0, 1.0, "right sum over [-1, 0]"},
        {0.5, 1.0, "both ends: the right sum over [-1, 0.5]"},
        {0.75, 0.5, "right sum over [-1, 0.5]"},
        {0.25, 0.5, "left sum over [-0.5, 1]"},
        {0.5, 0.2, "interior"},
    };
    for (const Case &c : cases) {
        const double dens_value = density(cc, {c.point}, c.point, c.h);
        EXPECT_SAME_BITS((0.75 / c.h) / mass_by_steps(c.point, c.h), dens_value) << c.what;
    }
    // At one bandwidth: the ends are not mirrors, and a cut block differs
    // from the interior's exact 1.
    EXPECT_NE(bits_of(mass_seen(cc, 0.0, 0.5)), bits_of(mass_seen(cc, 1.0, 0.5)));
    EXPECT_NE(bits_of(mass_seen(cc, 0.75, 0.5)), bits_of(mass_seen(cc, 0.25, 0.5)));
    EXPECT_SAME_BITS(1.0, mass_seen(cc, 0.5, 0.2));
}

// The end tests are strict and made on the computed quotients: at t = 0.1,
// h = 0.1 the quotient -t / h is exactly -1 and no sum runs; at t = 0.9,
// h = 0.1 the quotient (1 - t) / h is 0.9999999999999998 and the right sum
// runs, although 1 - t = h in exact arithmetic.
TEST(DesignDensity, EndTestsDecidedByTheQuotients)
{
    CurveContrast cc;
    EXPECT_SAME_BITS((0.75 / 0.1) / 1.0, density(cc, {0.1}, 0.1, 0.1));
    const double right = density(cc, {0.9}, 0.9, 0.1);
    EXPECT_SAME_BITS((0.75 / 0.1) / mass_by_steps(0.9, 0.1), right);
    EXPECT_NE(bits_of((0.75 / 0.1) / 1.0), bits_of(right));
}

// Several design points, every kind of window: the sum of kernel values in
// index order, divided by the count, then by h, then by the mass.
TEST(DesignDensity, DivisionChainAndNodes)
{
    CurveContrast cc;
    const std::vector<double> x = {0.02, 0.31, 0.07, 0.55, 0.98, 0.13, 0.9, 0.44, 0.71};
    for (double point : {0.0, 0.03, 0.1, 0.37, 0.5, 0.9, 0.96, 1.0}) {
        for (double h : {0.05, 0.1, 0.3, 0.7, 1.3}) {
            double s = 0.0;
            for (double xi : x)
                s += K((point - xi) / h);
            const double expected = ((s / 9.0) / h) / mass_by_steps(point, h);
            EXPECT_SAME_BITS(expected, density(cc, x, point, h))
                << "point " << point << ", h " << h;
        }
    }
}

TEST(DesignDensity, DegenerateInputs)
{
    CurveContrast cc;
    // No design point: 0 / 0.
    EXPECT_NAN(cc.dens(nullptr, 0, 0.5, 0.2));
    // A negative count visits nothing either; the empty sum divided by the
    // negative count is -0.0, and the division chain keeps the sign.
    EXPECT_SAME_BITS(-0.0, cc.dens(nullptr, -1, 0.5, 0.2));
    // h = 0: no end test holds, and the sum is 0 / 0 or K(inf) / 0.
    EXPECT_NAN(density(cc, {0.5}, 0.5, 0.0));
    EXPECT_NAN(density(cc, {0.3}, 0.5, 0.0));
    // A NaN design point makes the sum NaN.
    EXPECT_NAN(density(cc, {0.5, nan}, 0.5, 0.2));
    // An infinite design point has kernel value 0 and counts like any point
    // outside the window.
    EXPECT_SAME_BITS(density(cc, {0.5, 5.0}, 0.5, 0.2), density(cc, {0.5, inf}, 0.5, 0.2));
    EXPECT_SAME_BITS(density(cc, {0.5, -5.0}, 0.5, 0.2), density(cc, {0.5, -inf}, 0.5, 0.2));
}

// An evaluation point h or more outside [0, 1]: every node of the end sum
// lies outside the kernel's support, c = +0.0, and the result is NaN with an
// empty window or +inf with a design point inside it.
TEST(DesignDensity, PointFarOutsideTheInterval)
{
    CurveContrast cc;
    EXPECT_NAN(density(cc, {0.5}, 1.5, 0.2));
    EXPECT_SAME_BITS(inf, density(cc, {1.4}, 1.5, 0.2));
    EXPECT_NAN(density(cc, {0.5}, -0.5, 0.2));
    EXPECT_SAME_BITS(inf, density(cc, {-0.4}, -0.5, 0.2));
}

}  // namespace
