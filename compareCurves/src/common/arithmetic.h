// The rules of arithmetic that every library applies the same way: the
// absolute value, a count entering floating point, the square root and the
// finiteness test.
#ifndef ARITHMETIC_H
#define ARITHMETIC_H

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

// True for a finite value: inf - inf and NaN - NaN are NaN.
static inline bool is_finite(double v)
{
    return v - v == 0.0;
}

#endif
