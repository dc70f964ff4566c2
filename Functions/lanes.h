// Doubles operated on side by side through the compilers' vector extension:
// two per vector everywhere (SSE2 on x86-64, NEON on arm64), four with AVX
// (wide_lanes.h). Every operation is the IEEE operation of each lane on its
// own, rounded as the scalar one would be, so the lanes give the bits of the
// scalar code they replace.
#ifndef LANES_H
#define LANES_H

typedef double dpair __attribute__((vector_size(16)));
typedef long long mpair __attribute__((vector_size(16)));

#define LANE_INLINE static inline __attribute__((always_inline))

// A vector of any width with every lane v.
template <class V> LANE_INLINE V splat(double v)
{
    V r = {};
    for (int e = 0; e < (int)(sizeof(V) / sizeof(double)); e++)
        r[e] = v;
    return r;
}

static inline dpair pair_of(double v)
{
    return splat<dpair>(v);
}

// kernel_epanc in each lane: the polynomial 0.75 (1 - u u), replaced by +0.0
// where u > 1 or u < -1. NaN fails both tests and keeps the polynomial's NaN,
// as in the scalar kernel. (The vector select compiles to a mask and an
// and-not or a blend; written with bit operations on the mask, GCC moves
// every lane through a general register instead.)
template <class V> LANE_INLINE V kernel_lanes(V u)
{
    const V one = splat<V>(1.0), minus_one = splat<V>(-1.0), three_quarters = splat<V>(0.75);
    const auto outside = (u > one) | (u < minus_one);
    const V k = three_quarters * (one - u * u);
    return outside ? splat<V>(0.0) : k;
}

static inline dpair kernel_pair(dpair u)
{
    return kernel_lanes(u);
}

// True for a finite value: inf - inf and NaN - NaN are NaN.
static inline bool is_finite(double v)
{
    return v - v == 0.0;
}

#endif
