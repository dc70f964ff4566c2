// epanc and awert, in every library that exports them: the same bits from each.
#include "bits.h"
#include "libraries.h"

#include <limits>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double below_one = 0.9999999999999999;  // largest double below 1
const double above_one = 1.0000000000000002;  // smallest double above 1

struct Case {
    double in, out;
};

// Kernel values by bits; no argument gives -0.0. Below one, u u rounds to
// 1 - 2^-52, so K = 0.75 * 2^-52 exactly.
const std::vector<Case> kernel_cases = {
    {0.0, 0.75},
    {-0.0, 0.75},
    {0.5, 0.5625},
    {-0.5, 0.5625},
    {0.3, 0.6825},
    {1.0, 0.0},
    {-1.0, 0.0},
    {below_one, 0.75 * 0x1p-52},
    {-below_one, 0.75 * 0x1p-52},
    {above_one, 0.0},
    {-above_one, 0.0},
    {2.0, 0.0},
    {inf, 0.0},
    {-inf, 0.0},
};

void check_kernel(KernelFn *epanc)
{
    ASSERT_NE(epanc, nullptr);
    for (const Case &c : kernel_cases)
        EXPECT_SAME_BITS(c.out, epanc(c.in)) << "epanc(" << describe(c.in) << ")";
    // A NaN passes both support tests and comes back as a NaN.
    EXPECT_NAN(epanc(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_NAN(epanc(-std::numeric_limits<double>::quiet_NaN()));
}

void check_absolute_value(KernelFn *awert)
{
    ASSERT_NE(awert, nullptr);
    const Case cases[] = {{-2.5, 2.5}, {3.0, 3.0}, {0.0, 0.0}, {-0.0, -0.0},
                          {-inf, inf}, {inf, inf}, {-4.9e-324, 4.9e-324}};
    for (const Case &c : cases)
        EXPECT_SAME_BITS(c.out, awert(c.in)) << "awert(" << describe(c.in) << ")";
    // NaNs of both signs, with payloads, come back bit for bit.
    for (std::uint64_t nan : {0x7ff8000000000000ull, 0xfff8000000000000ull,
                              0x7ff8000000000123ull, 0xfff8000000000abcull})
        EXPECT_SAME_BITS(from_bits(nan), awert(from_bits(nan)));
}

TEST(Kernel, CurveContrastEpanc)
{
    CurveContrast cc;
    check_kernel(cc.epanc);
}

TEST(Kernel, GaussFieldEpanc)
{
    GaussField gf;
    check_kernel(gf.epanc);
}

TEST(AbsoluteValue, CurveContrastAwert)
{
    CurveContrast cc;
    check_absolute_value(cc.awert);
}

TEST(AbsoluteValue, PeakDrawAwert)
{
    PeakDraw pd;
    check_absolute_value(pd.awert);
}

}  // namespace
