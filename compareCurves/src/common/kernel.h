// The Epanechnikov kernel: one definition for every library and every lane
// width, so that each evaluates it with the same steps and bits.
#ifndef KERNEL_H
#define KERNEL_H

// K vanishes outside [-kernel_support, kernel_support] and is largest at 0,
// where it takes the value kernel_peak.
static constexpr double kernel_support = 1.0;
static constexpr double kernel_peak = 0.75;

// K(u) = 0.75 (1 - u^2) on [-1, 1], +0.0 elsewhere, for a double or, lane by
// lane, for a vector of doubles. The polynomial is replaced by +0.0 where
// u > 1 or u < -1: +-inf gives +0.0, NaN fails both tests and keeps the
// polynomial's NaN, u = +-1 gives 0.75 * 0 = +0.0. For vectors the select
// compiles to a mask and an and-not or a blend (written with bit operations
// on the mask, GCC moves every lane through a general register instead).
//
// DEFINE_KERNEL_EPANC(V, TARGET) defines kernel_epanc for the type V with
// the function attributes TARGET: here for double, in lanes.h for two lanes
// and in wide_lanes.h for four. (A template would not do: Clang refuses to
// pass a four-lane vector to a function not compiled for AVX, inlined or
// not, and a template cannot take its target from its type.)
#define DEFINE_KERNEL_EPANC(V, TARGET)                                     \
    TARGET static inline V kernel_epanc(V u)                               \
    {                                                                      \
        const V k = kernel_peak * (1.0 - u * u);                           \
        return ((u > kernel_support) | (u < -kernel_support)) ? V{} : k;   \
    }

// The local linear fit's weights, written once for every estimator and lane
// width that forms them (m_ll, the window routes, the weight rows, the
// variance inflation): with u = (t - x) / h and K = K(u),
//   first pass    T1 += K u, T2 += (K u) u            local_linear_moments
//   moments       s = (T / n) / h, for T1 and T2       local_linear_moment
//   weight        K (s2 - u s1)                        local_linear_weight
// DEFINE_LOCAL_LINEAR(V, TARGET) defines them for the type V as
// DEFINE_KERNEL_EPANC does.
#define DEFINE_LOCAL_LINEAR(V, TARGET)                                       \
    TARGET static inline void local_linear_moments(V k, V u, V *t1, V *t2)   \
    {                                                                        \
        const V p = k * u;                                                   \
        *t1 += p;                                                            \
        *t2 += p * u;                                                        \
    }                                                                        \
    TARGET static inline V local_linear_moment(V sum, V count, V h)          \
    {                                                                        \
        return (sum / count) / h;                                            \
    }                                                                        \
    TARGET static inline V local_linear_weight(V k, V u, V s1, V s2)         \
    {                                                                        \
        return k * (s2 - u * s1);                                            \
    }

DEFINE_KERNEL_EPANC(double, )
DEFINE_LOCAL_LINEAR(double, )

#endif
