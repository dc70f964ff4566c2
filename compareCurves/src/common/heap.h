// Heap and block routines of the C library, the only ones curve_contrast uses.
// Declared here rather than through <stdlib.h>/<string.h> so the sources also
// build for targets whose C headers are not at hand (the macOS link check).
#ifndef HEAP_H
#define HEAP_H

#include <stddef.h>

extern "C" {
void *malloc(size_t size);
void free(void *block);
}

// A table of n doubles; n <= 0 still takes one element, so that an empty
// table never looks like a failed allocation (malloc(0) may return null).
// A table larger than any object can be (its byte count would overflow)
// fails like an allocation that the heap refuses.
static inline double *take_doubles(long long n)
{
    if (n > (long long)(__PTRDIFF_MAX__ / sizeof(double)))
        return nullptr;
    return (double *)malloc((size_t)(n > 0 ? n : 1) * sizeof(double));
}

#endif
