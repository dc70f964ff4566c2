// Marks the routines a deliverable exports. Everything else is compiled with
// hidden visibility, so a library's export table holds exactly these names.
//
// Every library includes this header, so it also refuses the builds that
// would compile but give other bits: each check below names the cause.
#ifndef EXPORT_H
#define EXPORT_H

#if defined(__i386__) || defined(_M_IX86)
#error "32-bit x86 target: its double arithmetic may run on the x87 unit in extended precision, which rounds differently; build for x86-64"
#elif !defined(__SIZEOF_POINTER__) || __SIZEOF_POINTER__ != 8
#error "pointers are not 64 bits: the libraries are built and checked for 64-bit targets only (x86-64, arm64)"
#endif

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(__SSE2_MATH__)
#error "x86-64 without SSE2 arithmetic (-mno-sse2 or -mfpmath=387): doubles would be computed on the x87 unit in extended precision"
#endif

#if !defined(__FLT_EVAL_METHOD__) || __FLT_EVAL_METHOD__ != 0
#error "FLT_EVAL_METHOD is not 0: intermediate results would be kept in a wider format than double and rounded differently"
#endif

#if defined(__FAST_MATH__)
#error "__FAST_MATH__ is defined (-ffast-math or -Ofast): reassociation, flushed denormals and assumed finiteness change the results"
#endif

#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "finite-math-only (-ffinite-math-only): the tests for NaN and infinity that the results depend on would be compiled away"
#endif

// Contraction of a * b + c into one fused operation (-ffp-contract=fast, or
// Clang's default "on") leaves no trace in the predefined macros, so it
// cannot be refused here: the build passes -ffp-contract=off
// (cmake/numeric_flags.cmake), and the no-FMA check disassembles every
// built library.

#if defined(_WIN32)
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

#endif
