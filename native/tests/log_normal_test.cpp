// The logarithm of bootstrap_stat's multipliers (resample_stat/multipliers.cpp,
// compiled into this test): within one ulp of the C library's over (2^-160, 1],
// the range of the products of three uniforms (at least 2^-159). Through the
// library (bootstrap_stat_test.cpp) the keys reach products down to about
// 2^-60 only; below that, and for the arguments chosen here around the
// reduction's switch at sqrt(2)/2 and next to 1, the routine is called
// directly.
#include "resample_stat/multipliers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double from(std::uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Units in the last place between two values of one sign (or both zero).
std::uint64_t ulps_apart(double a, double b)
{
    if (a == b)
        return 0;
    if ((bits(a) >> 63) != (bits(b) >> 63))
        return ~0ULL;
    return bits(a) > bits(b) ? bits(a) - bits(b) : bits(b) - bits(a);
}

std::vector<double> arguments()
{
    std::mt19937_64 engine(20261225);
    std::vector<double> v = {1.0, 0x1p-159, 0x1p-160 * 1.0000000000000002, 0.5, 0.25};
    // every binade from 2^-160 to 1, random mantissas
    for (int e = -160; e < 0; e++)
        for (int k = 0; k < 2000; k++)
            v.push_back(std::ldexp(1.0 + (double)(engine() >> 12) * 0x1p-52, e));
    // next to 1 and around sqrt(2)/2, where the reduction switches binade
    for (int k = 1; k < 3000; k++)
        v.push_back(1.0 - k * 0x1p-53);
    const std::uint64_t switch_bits = bits(std::sqrt(0.5));
    for (int k = -3000; k < 3000; k++)
        v.push_back(from(switch_bits + k));
    for (int e = -100; e < 0; e++)
        for (int k = -50; k <= 50; k++)
            v.push_back(std::ldexp(from(switch_bits + k), e));
    // products of three uniforms as the multipliers take them, small ones
    // among them
    for (int k = 0; k < 50000; k++) {
        double p = 1.0;
        for (int u = 0; u < 3; u++) {
            const std::uint64_t i = (engine() >> 12) >> (engine() % 53);
            p *= ((double)i + 0.5) * 0x1p-52;
        }
        v.push_back(p);
    }
    return v;
}

TEST(LogNormal, WithinOneUlpOfTheCLibrary)
{
    int failures = 0;
    for (double x : arguments()) {
        ASSERT_GT(x, 0x1p-160);
        ASSERT_LE(x, 1.0);
        const double got = log_normal(x), expected = std::log(x);
        if (ulps_apart(got, expected) > 1 && failures++ < 10)
            ADD_FAILURE() << "log(" << std::hexfloat << x << ") = " << got << ", C library "
                          << expected;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
