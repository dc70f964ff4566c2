// The cross sum, its terms formed two or four at a time. Every lane performs
// the IEEE operations of the scalar term, so the width changes the speed
// only: both divisions of a term go to the vector divider, which is what
// bounds the sum. The four-lane variant is compiled for AVX and chosen at
// run time. It is left out on Windows, where GCC cannot align the stack for
// spilled 32-byte registers.

#include "cross_sum.h"

#include "lanes.h"

#if (defined(__x86_64__) || defined(__amd64__)) && !defined(_WIN32) && defined(__GNUC__)
#define CROSS_SUM_WIDE 1
#endif

// Adds the terms of [i, end) to g, two at a time.
static double narrow_terms(double g, const double *a, const double *p, int i, int end,
                           double t2, double h2, moments s2)
{
    const dpair tv = pair_of(t2), hv = pair_of(h2), s1v = pair_of(s2.s1), s2v = pair_of(s2.s2);
    for (; i + 1 < end; i += 2) {
        const dpair pv = {p[i], p[i + 1]}, av = {a[i], a[i + 1]};
        const dpair v = pv - tv;
        const dpair b = kernel_pair(v / hv) * (s2v - (v * s1v) / hv);
        const dpair ab = av * b;
        g += ab[0];
        g += ab[1];
    }
    if (i < end) {
        const double v = p[i] - t2;
        g += a[i] * (kernel_epanc(v / h2) * (s2.s2 - (v * s2.s1) / h2));
    }
    return g;
}

#ifdef CROSS_SUM_WIDE

typedef double dquad __attribute__((vector_size(32)));
typedef long long mquad __attribute__((vector_size(32)));

// Adds the terms of [*i, end) to g four at a time, as far as whole quads go,
// and advances *i. Clears the upper register halves before returning, so
// that the two-lane code after it runs without the penalty for mixing the
// encodings.
__attribute__((target("avx"))) static double wide_terms(double g, const double *a,
                                                         const double *p, int *at, int end,
                                                         double t2, double h2, moments s2)
{
    const dquad tv = {t2, t2, t2, t2}, hv = {h2, h2, h2, h2};
    const dquad s1v = {s2.s1, s2.s1, s2.s1, s2.s1}, s2v = {s2.s2, s2.s2, s2.s2, s2.s2};
    const dquad one = {1.0, 1.0, 1.0, 1.0}, minus_one = {-1.0, -1.0, -1.0, -1.0};
    const dquad three_quarters = {0.75, 0.75, 0.75, 0.75}, zero = {0.0, 0.0, 0.0, 0.0};
    int i = *at;
    for (; i + 3 < end; i += 4) {
        const dquad pv = {p[i], p[i + 1], p[i + 2], p[i + 3]};
        const dquad av = {a[i], a[i + 1], a[i + 2], a[i + 3]};
        const dquad v = pv - tv;
        const dquad z = v / hv;
        const mquad outside = (z > one) | (z < minus_one);
        const dquad k = outside ? zero : three_quarters * (one - z * z);  // kernel_epanc
        const dquad ab = av * (k * (s2v - (v * s1v) / hv));
        g += ab[0];
        g += ab[1];
        g += ab[2];
        g += ab[3];
    }
    *at = i;
    __builtin_ia32_vzeroupper();
    return g;
}

// CPUID leaf 1: AVX (ECX bit 28) and OSXSAVE (bit 27); XCR0 bits 1 and 2:
// the system saves the SSE and AVX registers.
bool wide_lanes_usable()
{
    unsigned eax, ebx, ecx, edx;
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    if (!(ecx & (1u << 27)) || !(ecx & (1u << 28)))
        return false;
    unsigned xcr0_low, xcr0_high;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return (xcr0_low & 6u) == 6u;
}

double cross_sum(const double *a, const double *p, int begin, int end, double t2, double h2,
                 moments s2, bool wide)
{
    double g = 0.0;
    if (wide)
        g = wide_terms(g, a, p, &begin, end, t2, h2, s2);
    return narrow_terms(g, a, p, begin, end, t2, h2, s2);
}

#else

bool wide_lanes_usable()
{
    return false;
}

double cross_sum(const double *a, const double *p, int begin, int end, double t2, double h2,
                 moments s2, bool)
{
    return narrow_terms(0.0, a, p, begin, end, t2, h2, s2);
}

#endif
