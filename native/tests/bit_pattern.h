// A double's bit pattern and back, for tests, benchmarks and fuzzers alike.
#ifndef TESTS_BIT_PATTERN_H
#define TESTS_BIT_PATTERN_H

#include <cstdint>
#include <cstring>

inline std::uint64_t bits_of(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double from_bits(std::uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

#endif
