// resample_stat's field_normals, the Gaussian field's normal draws from a
// key, against Marsaglia's polar method written out here with the C
// library's logarithm: the same pairs accepted, each normal within 1e-15 of
// its size (the library's logarithm is within an ulp); a prefix of the
// draws does not depend on their number; keys out of range give NaN.
#include "libraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::uint64_t splitmix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::vector<double> reference_normals(std::uint64_t key, int n)
{
    std::vector<double> z;
    std::uint64_t state = key;
    while ((int)z.size() < n) {
        const double u1 = ((double)(splitmix(state) >> 12) + 0.5) / 4503599627370496.0;
        const double u2 = ((double)(splitmix(state) >> 12) + 0.5) / 4503599627370496.0;
        const double v1 = 2 * u1 - 1, v2 = 2 * u2 - 1, s = v1 * v1 + v2 * v2;
        if (s >= 1)
            continue;
        const double r = std::sqrt(-2 * std::log(s) / s);
        z.push_back(v1 * r);
        if ((int)z.size() < n)
            z.push_back(v2 * r);
    }
    return z;
}

class FieldNormalsTest : public ::testing::Test {
protected:
    LoadedLibrary lib{RESAMPLE_STAT_LIB};
    FieldNormalsFn *field_normals = lib.routine<FieldNormalsFn>("field_normals");

    std::vector<double> call(double hi, double lo, int n) const
    {
        const double keys[2] = {hi, lo};
        std::vector<double> z(n > 0 ? n : 1, -7.0);
        field_normals(keys, &n, z.data());
        return z;
    }
};

TEST_F(FieldNormalsTest, MatchesThePolarMethod)
{
    const double keys[][2] = {{0, 0}, {0, 1}, {4294967295.0, 4294967295.0}, {123456, 7890123}};
    for (const auto &k : keys) {
        const int n = 20001;
        const std::vector<double> got = call(k[0], k[1], n);
        const std::vector<double> want =
            reference_normals((std::uint64_t)k[0] << 32 | (std::uint64_t)k[1], n);
        for (int j = 0; j < n; j++)
            ASSERT_NEAR(got[j], want[j], 1e-15 * (1 + std::fabs(want[j]))) << "normal " << j;
        const std::vector<double> prefix = call(k[0], k[1], 7);
        for (int j = 0; j < 7; j++)
            EXPECT_EQ(prefix[j], got[j]);
    }
}

TEST_F(FieldNormalsTest, KeysOutOfRangeGiveNaN)
{
    const double nan = std::nan("");
    const double bad[][2] = {{4294967296.0, 0}, {0, -1}, {0.5, 0}, {nan, 0}, {0, INFINITY}};
    for (const auto &k : bad)
        for (double v : call(k[0], k[1], 5))
            EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(call(1, 2, 0)[0], -7.0);  // n = 0 writes nothing
}

}  // namespace
