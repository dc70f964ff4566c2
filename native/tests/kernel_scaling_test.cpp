// ker_scaling: the variance factor of the boundary-adapted local linear
// kernel, by bits.
#include "bits.h"
#include "libraries.h"
#include "reference.h"

#include <limits>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

constexpr auto K = reference_kernel;

// The interior value: the 200-node sum of K^2 over [-1, 1] (0.6 up to its
// last bits).
double interior_by_steps()
{
    double value = 0.0;
    for (int i = 0; i < 200; i++)
        value += (K((double)i * 0.01 - 1.0) * K((double)i * 0.01 - 1.0)) * 0.01;
    return value;
}

const double interior = interior_by_steps();

// One block written out term by term: moments over the 200 nodes
// i * delta + first, then the squared norm of K(u) (s2 - u s1), divided
// twice by s0 s2 - s1^2.
double block_by_steps(double delta, double first)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < 200; i++) {
        const double u = (double)i * delta + first;
        s0 += delta * K(u);
        s1 += (K(u) * u) * delta;
        s2 += (u * (K(u) * u)) * delta;
    }
    double integral = 0.0;
    for (int i = 0; i < 200; i++) {
        const double u = (double)i * delta + first;
        const double w = s2 - u * s1;
        integral += (((K(u) * K(u)) * w) * w) * delta;
    }
    const double d = s0 * s2 - s1 * s1;
    return (integral / d) / d;
}

double scaling_by_steps(double t, double h)
{
    double value = interior;
    const double lower = (-t) / h;
    if (lower > -1.0)
        value = block_by_steps((t / h + 1.0) / 200.0, lower);
    const double upper = (1.0 - t) / h;
    if (upper < 1.0)
        value = block_by_steps((upper + 1.0) / 200.0, -1.0);
    return value;
}

TEST(KernelScaling, WorkedExamples)
{
    CurveContrast cc;
    ASSERT_NE(cc.ker_scaling, nullptr);
    struct Case {
        double point, h;
        const char *what;
    };
    const Case cases[] = {
        {0.5, 0.1, "interior: both tests fail"},
        {0.1, 0.1, "-t / h is exactly -1: the strict left test fails"},
        {0.9, 0.1, "(1 - t) / h is 0.9999999999999998: the right block runs"},
        {0.0, 0.1, "left end"},
        {1.0, 0.1, "right end"},
        {0.05, 0.1, "left block"},
        {0.95, 0.1, "right block"},
        {0.5, 0.6, "both blocks apply: the right one"},
        {0.5, 1.0, "both blocks apply: the right one"},
    };
    for (const Case &c : cases)
        EXPECT_SAME_BITS(scaling_by_steps(c.point, c.h), cc.ker_scaling(c.point, c.h))
            << c.what << ": point " << c.point << ", h " << c.h;
    EXPECT_SAME_BITS(interior, cc.ker_scaling(0.1, 0.1));
    EXPECT_NE(bits_of(interior), bits_of(cc.ker_scaling(0.9, 0.1)));
    // An end takes the same nodes for every h <= 1 (0, 0.005, ..., 0.995 at
    // the left, -1, ..., -0.005 at the right), and beyond 1 the right end's
    // block is the one of the same upper bound; the ends are not mirrors.
    for (double h : {0.5, 1.0}) {
        EXPECT_SAME_BITS(cc.ker_scaling(0.0, 0.1), cc.ker_scaling(0.0, h)) << "h " << h;
        EXPECT_SAME_BITS(cc.ker_scaling(1.0, 0.1), cc.ker_scaling(1.0, h)) << "h " << h;
    }
    EXPECT_SAME_BITS(cc.ker_scaling(1.0, 0.1), cc.ker_scaling(1.0, 2.0));  // upper = 0
    EXPECT_SAME_BITS(cc.ker_scaling(0.5, 1.0), cc.ker_scaling(0.0, 2.0));  // upper = 0.5
    EXPECT_NE(bits_of(cc.ker_scaling(0.0, 0.1)), bits_of(cc.ker_scaling(1.0, 0.1)));
}

// h = 0 makes both quotients infinite or NaN, and a NaN point or bandwidth
// fails both tests: the interior value.
TEST(KernelScaling, NoBlockForZeroOrNaN)
{
    CurveContrast cc;
    for (double point : {0.0, 0.3, 0.5, 1.0})
        EXPECT_SAME_BITS(interior, cc.ker_scaling(point, 0.0)) << "point " << point;
    for (double h : {0.1, 0.6, 2.0})
        EXPECT_SAME_BITS(interior, cc.ker_scaling(nan, h)) << "h " << h;
    EXPECT_SAME_BITS(interior, cc.ker_scaling(0.5, nan));
}

// Nodes, associations and the double division, over points and bandwidths
// that take the left block, the right block, both or neither.
TEST(KernelScaling, MatchesTheBlocksTermByTerm)
{
    CurveContrast cc;
    for (double point : {0.0, 0.02, 0.1, 0.26, 0.5, 0.83, 0.9, 0.97, 1.0}) {
        for (double h : {0.03, 0.1, 0.3, 0.55, 0.8, 1.7}) {
            EXPECT_SAME_BITS(scaling_by_steps(point, h), cc.ker_scaling(point, h))
                << "point " << point << ", h " << h;
        }
    }
}

}  // namespace
