// What the fuzz harnesses share: turning the fuzzer's bytes into counts and
// doubles, exactly sized heap blocks for the inputs, guarded output vectors
// and the comparison of results by their bits.
//
// Input format, read front to back; a byte past the end reads as 0:
//   count in [lo, hi]: one byte b, giving lo + b % (hi - lo + 1);
//   count or extreme: the same, but a byte from 250 on gives one of the
//     `extreme_counts` (the ends of the 32-bit range and large values of
//     either sign), for counts whose sum or product could overflow;
//   double: a tag byte t, then by t % 8
//     0, 1  the next 8 bytes as the raw pattern (any NaN payload, infinity,
//           signed zero, denormal or ordinary value),
//     2..4  the next 2 bytes as k / 65535, a value in [0, 1],
//     5     one byte choosing a value of `special_values`,
//     6     the next 2 bytes as a signed k / 1024, in [-32, 32),
//     7     the previous double again (ties: equal design points, equal
//           groups), +0.0 for the first.
// Every harness reads its counts first, then the values of each vector in
// the order of the routine's arguments.
#ifndef FUZZ_INPUT_H
#define FUZZ_INPUT_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bit_pattern.h"

const std::uint64_t special_values[] = {
    0x0000000000000000ull,  // +0.0
    0x8000000000000000ull,  // -0.0
    0x7ff0000000000000ull,  // +inf
    0xfff0000000000000ull,  // -inf
    0x7ff8000000000000ull,  // quiet NaN
    0xfff8000000000000ull,  // negative quiet NaN
    0x7ff0000000000001ull,  // signalling NaN
    0x7ffc0000deadbeefull,  // quiet NaN with a payload
    0x0000000000000001ull,  // smallest denormal
    0x800fffffffffffffull,  // largest negative denormal
    0x0010000000000000ull,  // smallest normal
    0x7fefffffffffffffull,  // largest finite
    0x3ff0000000000000ull,  // 1
    0x3fefffffffffffffull,  // largest below 1
    0x3ff0000000000001ull,  // smallest above 1
    0xbff0000000000000ull,  // -1
    0x3fe0000000000000ull,  // 0.5
    0x3fb999999999999aull,  // 0.1
};

const int extreme_counts[] = {INT_MIN, INT_MIN + 1, -1000000, 1000000, INT_MAX - 1, INT_MAX};

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, size_t size) : data_(data), left_(size) {}

    std::uint8_t byte()
    {
        if (left_ == 0)
            return 0;
        left_--;
        return *data_++;
    }

    int count(int lo, int hi)
    {
        return lo + byte() % (hi - lo + 1);
    }

    int count_or_extreme(int lo, int hi)
    {
        const std::uint8_t b = byte();
        return b >= 250 ? extreme_counts[b - 250] : lo + b % (hi - lo + 1);
    }

    double value()
    {
        double v = 0.0;
        switch (byte() % 8) {
        case 0:
        case 1: {
            std::uint64_t b = 0;
            for (int i = 0; i < 8; i++)
                b = b << 8 | byte();
            v = from_bits(b);
            break;
        }
        case 2:
        case 3:
        case 4:
            v = (double)word() / 65535.0;
            break;
        case 5:
            v = from_bits(special_values[byte() % (sizeof special_values / sizeof *special_values)]);
            break;
        case 6:
            v = (double)(std::int16_t)word() / 1024.0;
            break;
        default:
            v = previous_;
            break;
        }
        previous_ = v;
        return v;
    }

private:
    std::uint16_t word()
    {
        const std::uint16_t high = byte();
        return (std::uint16_t)(high << 8 | byte());
    }

    const std::uint8_t *data_;
    size_t left_;
    double previous_ = 0.0;
};

[[noreturn]] inline void fuzz_fail(const char *what)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s\n", what);
    std::abort();
}

// An input vector in a heap block of exactly its length, so that the address
// sanitizer reports any read beyond it. A vector of length 0 is a null
// pointer: reading it faults, and stepping it by any offset is undefined
// behaviour the sanitizer reports. Keeps a copy to show that the routine
// left the vector alone.
template <class T> class InputBlock {
public:
    explicit InputBlock(size_t n)
        : n_(n), data_(n ? (T *)std::malloc(n * sizeof(T)) : nullptr), copy_(n)
    {
        if (n && !data_)
            fuzz_fail("out of memory");
    }
    ~InputBlock() { std::free(data_); }
    InputBlock(const InputBlock &) = delete;
    InputBlock &operator=(const InputBlock &) = delete;

    void set(size_t i, T v)
    {
        data_[i] = v;
        copy_[i] = v;
    }
    T *data() const { return data_; }
    size_t size() const { return n_; }

    void check_unchanged(const char *name) const
    {
        if (n_ && std::memcmp(data_, copy_.data(), n_ * sizeof(T)) != 0) {
            std::fprintf(stderr, "input '%s' was written\n", name);
            fuzz_fail("an input vector changed");
        }
    }

private:
    size_t n_;
    T *data_;
    std::vector<T> copy_;
};

// A count passed by pointer: a block of one int.
struct CountBlock : InputBlock<int> {
    explicit CountBlock(int count) : InputBlock<int>(1) { set(0, count); }
};

// A group layout: sizes from -2 on, some of them extreme, into `sizes`, and
// the returned n_total from max_cut below the sum of the positive sizes (each
// taken as at most max_size) to max_extra above, negative too: negative
// sizes, groups cut at the end of the vectors, and vectors longer than the
// groups need.
inline int read_group_layout(FuzzInput &in, InputBlock<int> &sizes, int max_size, int max_cut,
                             int max_extra)
{
    int sum = 0;
    for (size_t g = 0; g < sizes.size(); g++) {
        const int n = in.count_or_extreme(-2, max_size);
        sizes.set(g, n);
        sum += n < 0 ? 0 : n < max_size ? n : max_size;
    }
    return sum + in.count(-max_cut, max_extra);
}

// The observations a group of the given size takes when the groups before it
// took `offset`: none for a negative size, and no more than are left before
// n_total.
inline int group_taken(int size, int offset, int n_total)
{
    const int room = n_total - offset;
    return size <= 0 || room <= 0 ? 0 : size < room ? size : room;
}

// An output vector of n doubles, each set to its own NaN payload, with
// guard cells of a fixed pattern on both sides in the same heap block: a
// write just outside the vector changes a guard, one farther out reaches
// beyond the block.
class GuardedOutput {
public:
    static const size_t guard = 4;

    explicit GuardedOutput(size_t n) : n_(n), block_(n + 2 * guard)
    {
        for (size_t i = 0; i < block_.size(); i++)
            block_[i] = from_bits(i < guard || i >= guard + n ? guard_pattern : initial(i - guard));
    }

    static std::uint64_t initial(size_t i) { return 0x7ff4000000000000ull | (std::uint64_t)i; }

    double *data() { return block_.data() + guard; }
    size_t size() const { return n_; }
    double operator[](size_t i) const { return block_[guard + i]; }

    void check_guards(const char *name) const
    {
        for (size_t i = 0; i < block_.size(); i++)
            if ((i < guard || i >= guard + n_) && bits_of(block_[i]) != guard_pattern) {
                std::fprintf(stderr, "output '%s': guard cell %d written\n", name,
                             (int)i - (int)guard);
                fuzz_fail("a write outside an output vector");
            }
    }

private:
    static const std::uint64_t guard_pattern = 0x5a5a5a5a5a5a5a5aull;
    size_t n_;
    std::vector<double> block_;
};

inline void report_difference(const char *name, size_t index, double expected, double got)
{
    std::fprintf(stderr, "%s[%zu]: entry routine gives %.17g [0x%016llx], expected %.17g [0x%016llx]\n",
                 name, index, got, (unsigned long long)bits_of(got), expected,
                 (unsigned long long)bits_of(expected));
    fuzz_fail("entry routine and plain algorithm differ");
}

// The same result: equal bits, or NaN on both sides (a NaN's payload and sign
// may come from either operand and are not fixed).
inline void check_same(const char *name, size_t index, double expected, double got)
{
    const bool both_nan = expected != expected && got != got;
    if (bits_of(expected) != bits_of(got) && !both_nan)
        report_difference(name, index, expected, got);
}

// Equal bits, NaN payload included: for values that no arithmetic produces.
inline void check_bits(const char *name, size_t index, double expected, double got)
{
    if (bits_of(expected) != bits_of(got))
        report_difference(name, index, expected, got);
}

#endif
