// The floating-point modes other than the default that a caller may run the
// libraries in, as values of the control register (x86-64 MXCSR without its
// flags, arm64 FPCR), with the instructions that read and write it. Shared
// by the conformance runner and the benchmark; no library call, so that it
// builds for every target.
#ifndef TESTS_FLOAT_MODES_H
#define TESTS_FLOAT_MODES_H

#include <cstring>

struct FloatMode {
    const char *name;
    unsigned long long control;
    bool traps;  // an invalid operation or a division by zero stops the program
};

#if defined(__x86_64__) || defined(_M_X64)

// Exception masks 0x1f80, rounding bits 13-14, FTZ 0x8000, DAZ 0x0040.
const unsigned long long default_float_control = 0x1f80;
const FloatMode float_modes[] = {
    {"flush_to_zero", 0x1f80 | 0x8000, false},
    {"denormals_are_zero", 0x1f80 | 0x0040, false},
    {"flush_and_denormals_zero", 0x1f80 | 0x8040, false},
    {"round_down", 0x1f80 | 0x2000, false},
    {"round_up", 0x1f80 | 0x4000, false},
    {"round_toward_zero", 0x1f80 | 0x6000, false},
    {"exceptions_unmasked", 0x0000, true},
};

inline unsigned long long read_float_control()
{
    unsigned csr;
    __asm__ volatile("stmxcsr %0" : "=m"(csr) : : "memory");
    return csr & ~0x3fu;
}

inline void write_float_control(unsigned long long control)
{
    const unsigned csr = (unsigned)control;
    __asm__ volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

#elif defined(__aarch64__) || defined(_M_ARM64)

// FPCR: rounding bits 22-23, FZ bit 24 (flush to zero, inputs and outputs),
// DN bit 25 (every NaN result the default NaN).
const unsigned long long default_float_control = 0;
const FloatMode float_modes[] = {
    {"flush_to_zero", 1ull << 24, false},
    {"default_nan", 1ull << 25, false},
    {"round_up", 1ull << 22, false},
    {"round_down", 2ull << 22, false},
    {"round_toward_zero", 3ull << 22, false},
};

inline unsigned long long read_float_control()
{
    unsigned long long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
    return fpcr;
}

inline void write_float_control(unsigned long long control)
{
    __asm__ volatile("msr fpcr, %0" : : "r"(control) : "memory");
}

#else
#error "no floating-point modes known for this target"
#endif

inline const FloatMode *float_mode_named(const char *name)
{
    for (const FloatMode &m : float_modes)
        if (std::strcmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

#endif
