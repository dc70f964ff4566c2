// Four doubles per vector with AVX, on x86-64 outside Windows, for the loops
// whose speed is bound by the divider or by the number of vector operations.
// Compiled for AVX function by function (WIDE_TARGET) and chosen at run time,
// so the libraries still run on any x86-64 processor. Left out on Windows,
// where GCC cannot align the stack for spilled 32-byte registers.
#ifndef WIDE_LANES_H
#define WIDE_LANES_H

#include "lanes.h"

// NO_WIDE_LANES leaves the variants out everywhere (the differential test
// builds the libraries so as well, to check the two-lane code on machines
// with AVX).
#if (defined(__x86_64__) || defined(__amd64__)) && !defined(_WIN32) && defined(__GNUC__) && \
    !defined(NO_WIDE_LANES)
#define WIDE_LANES 1
#define WIDE_TARGET __attribute__((target("avx")))

typedef double dquad __attribute__((vector_size(32)));

// pair_of and kernel_epanc (lanes.h) for four lanes. Every function that
// takes, returns or holds a dquad carries WIDE_TARGET.
WIDE_TARGET static inline dquad quad_of(double v)
{
    dquad r = {v, v, v, v};
    return r;
}

DEFINE_KERNEL_EPANC(dquad, WIDE_TARGET)
DEFINE_LOCAL_LINEAR(dquad, WIDE_TARGET)

// CPUID leaf 1: AVX (ECX bit 28) and OSXSAVE (bit 27); XCR0 bits 1 and 2:
// the system saves the SSE and AVX registers.
static inline bool wide_lanes_usable()
{
    unsigned eax, ebx, ecx, edx;
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    if (!(ecx & (1u << 27)) || !(ecx & (1u << 28)))
        return false;
    unsigned xcr0_low, xcr0_high;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return (xcr0_low & 6u) == 6u;
}

// Clears the upper register halves, so that the two-lane code that follows
// runs without the penalty for mixing the two encodings.
#define WIDE_LEAVE() __builtin_ia32_vzeroupper()

#else

static inline bool wide_lanes_usable()
{
    return false;
}

#endif

#endif
