// Comparison of doubles by their bits: the sign of zero and the NaN payload
// count, no tolerance.
#ifndef TESTS_BITS_H
#define TESTS_BITS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bit_pattern.h"

inline std::string describe(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g [0x%016llx]", v, (unsigned long long)bits_of(v));
    return text;
}

inline ::testing::AssertionResult SameBits(const char *expected_expr, const char *actual_expr,
                                           double expected, double actual)
{
    if (bits_of(expected) == bits_of(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual_expr << " is " << describe(actual)
                                         << ", expected " << expected_expr << " = "
                                         << describe(expected);
}

// NaN of any payload and sign: for results whose NaN bits are not fixed.
inline ::testing::AssertionResult IsNaN(const char *expr, double v)
{
    if (v != v)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expr << " is " << describe(v) << ", expected NaN";
}

#define EXPECT_SAME_BITS(expected, actual) EXPECT_PRED_FORMAT2(SameBits, expected, actual)
#define EXPECT_NAN(value) EXPECT_PRED_FORMAT1(IsNaN, value)

#endif
