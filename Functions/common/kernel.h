// The kernel and the absolute-value rule, compiled into every deliverable that
// uses them, so that each library evaluates them with the same steps and bits.
#ifndef KERNEL_H
#define KERNEL_H

// Epanechnikov kernel K(u) = 0.75 (1 - u^2) on [-1, 1], +0.0 elsewhere.
// The two strict tests send +-inf to +0.0 and let NaN through to the
// polynomial, which returns it; u = +-1 gives 0.75 * 0 = +0.0.
static inline double kernel_epanc(double u)
{
    if (u > 1.0)
        return 0.0;
    if (u < -1.0)
        return 0.0;
    return 0.75 * (1.0 - u * u);
}

// Absolute value: only a value below zero is negated, so -0.0 and every NaN
// (whatever its sign bit) come back unchanged. This is not fabs().
static inline double abs_rule(double v)
{
    return v < 0.0 ? -v : v;
}

// A count entering floating-point arithmetic goes through single precision:
// exact up to 2^24, rounded to the nearest float above.
static inline double count_as_double(int n)
{
    return (double)(float)n;
}

// IEEE square root; with errno handling off it is the bare instruction on
// every target, so no library call and the same bits everywhere.
static inline double root(double v)
{
    return __builtin_sqrt(v);
}

#endif
