// The floating-point mode every exported routine computes in, whatever mode
// its caller runs in: rounding to nearest, denormals kept (no flush to zero,
// no denormal inputs read as zero), NaN payloads passed on, and every
// exception masked, since the results include NaN and infinities by design.
// A process may have another mode set, for example by a library built with
// fast-math flags that turned flush-to-zero on when it was loaded.
//
// Use: save at entry, restore before each return, and pass each argument
// and result held in a register through float_mode_value:
//
//     EXPORTED double routine(double v)
//     {
//         const float_mode mode = float_mode_enter();
//         const double r = float_mode_value(compute(float_mode_value(v)));
//         float_mode_leave(mode);
//         return r;
//     }
//
// (Results written through pointers need nothing more: the memory clobber
// of float_mode_leave keeps the stores before it.)
//
// The control register is read and written by single instructions (x86-64
// MXCSR, arm64 FPCR): no C library call, no global state. It is written only
// when the caller's mode differs, so a caller in the default mode pays one
// read of the register. The exception flags the caller had raised stay
// raised, and those the routine raises are kept, as without the switch.
//
// The compilers do not know that these instructions change how arithmetic
// rounds, so they could move an operation across them: every asm statement
// here is volatile with a memory clobber (memory operations and calls stay on
// their side), and float_mode_value makes a value in a register opaque at
// that point (an operation on it cannot move before the switch, and the
// result must be complete before the restore).
#ifndef FLOAT_MODE_H
#define FLOAT_MODE_H

// NO_FLOAT_MODE builds the routines without the switch, computing in the
// caller's mode (the tests show with such a build that the modes they set
// do change the results, and the benchmark what the switch costs).
#if defined(NO_FLOAT_MODE)

typedef int float_mode;
static inline float_mode float_mode_enter()
{
    return 0;
}
static inline void float_mode_leave(float_mode) {}
static inline double float_mode_value(double v)
{
    return v;
}

#else

#if defined(__x86_64__) || defined(_M_X64)

// MXCSR: flags in bits 0-5, DAZ bit 6, exception masks bits 7-12, rounding
// bits 13-14, FTZ bit 15. The default: all exceptions masked, to nearest.
typedef unsigned float_mode;
enum : unsigned { FLOAT_MODE_FLAGS = 0x3fu, FLOAT_MODE_DEFAULT = 0x1f80u };

static inline unsigned float_mode_read()
{
    unsigned csr;
    __asm__ volatile("stmxcsr %0" : "=m"(csr) : : "memory");
    return csr;
}

static inline void float_mode_write(unsigned csr)
{
    __asm__ volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

static inline float_mode float_mode_enter()
{
    const unsigned caller = float_mode_read();
    if ((caller & ~FLOAT_MODE_FLAGS) != FLOAT_MODE_DEFAULT)
        float_mode_write(FLOAT_MODE_DEFAULT | (caller & FLOAT_MODE_FLAGS));
    return caller;
}

static inline void float_mode_leave(float_mode caller)
{
    if ((caller & ~FLOAT_MODE_FLAGS) != FLOAT_MODE_DEFAULT)
        float_mode_write((caller & ~FLOAT_MODE_FLAGS) | (float_mode_read() & FLOAT_MODE_FLAGS));
}

#define FLOAT_MODE_REGISTER "+x"

#elif defined(__aarch64__) || defined(_M_ARM64)

// FPCR holds only controls (the flags are in FPSR): 0 is to nearest, no
// flush to zero (FZ, FZ16, FIZ), NaN payloads passed on (DN off), IEEE
// half precision, the standard handling of denormals and NaN (AH off), no
// exception trapped.
typedef unsigned long long float_mode;

static inline float_mode float_mode_enter()
{
    unsigned long long caller;
    __asm__ volatile("mrs %0, fpcr" : "=r"(caller) : : "memory");
    if (caller != 0)
        __asm__ volatile("msr fpcr, %0" : : "r"(0ull) : "memory");
    return caller;
}

static inline void float_mode_leave(float_mode caller)
{
    if (caller != 0)
        __asm__ volatile("msr fpcr, %0" : : "r"(caller) : "memory");
}

#define FLOAT_MODE_REGISTER "+w"

#else
#error "no floating-point mode control for this target: the libraries are built for x86-64 and arm64"
#endif

// v, opaque to the compiler at this point of the program.
static inline double float_mode_value(double v)
{
    __asm__ volatile("" : FLOAT_MODE_REGISTER(v) : : "memory");
    return v;
}

#endif  // NO_FLOAT_MODE

#endif
