// Doubles operated on side by side through the compilers' vector extension:
// two per vector everywhere (SSE2 on x86-64, NEON on arm64), four with AVX
// (wide_lanes.h). Every operation is the IEEE operation of each lane on its
// own, rounded as the scalar one would be, so the lanes give the bits of the
// scalar code they replace.
#ifndef LANES_H
#define LANES_H

#include "kernel.h"

typedef double dpair __attribute__((vector_size(16)));

static inline dpair pair_of(double v)
{
    dpair r = {v, v};
    return r;
}

DEFINE_KERNEL_EPANC(dpair, )
DEFINE_LOCAL_LINEAR(dpair, )

#endif
