// Doubles operated on side by side through the compilers' vector extension:
// two per vector everywhere (SSE2 on x86-64, NEON on arm64), four with AVX
// (wide_lanes.h). Every operation is the IEEE operation of each lane on its
// own, rounded as the scalar one would be, so the lanes give the bits of the
// scalar code they replace.
#ifndef LANES_H
#define LANES_H

typedef double dpair __attribute__((vector_size(16)));
typedef long long mpair __attribute__((vector_size(16)));

static inline dpair pair_of(double v)
{
    dpair r = {v, v};
    return r;
}

// kernel_epanc in each lane: the polynomial 0.75 (1 - u u), replaced by +0.0
// where u > 1 or u < -1. NaN fails both tests and keeps the polynomial's NaN,
// as in the scalar kernel. (The vector select compiles to a mask and an
// and-not or a blend; written with bit operations on the mask, GCC moves
// every lane through a general register instead.)
static inline dpair kernel_pair(dpair u)
{
    const dpair one = pair_of(1.0), minus_one = pair_of(-1.0), three_quarters = pair_of(0.75);
    const mpair outside = (u > one) | (u < minus_one);
    const dpair k = three_quarters * (one - u * u);
    return outside ? pair_of(0.0) : k;
}

// True for a finite value: inf - inf and NaN - NaN are NaN.
static inline bool is_finite(double v)
{
    return v - v == 0.0;
}

#endif
