// One element of the pilot fit's hat matrix, the weight of y_j in the
// pooled local linear fit at x_i, from the window sums the fit holds at
// x_i (pilot_fit.cpp computes them; subject_noise.cpp builds its blocks of
// the hat matrix from them). Shared so that the pilot's leverage (the
// diagonal, d = 0) and the subject correction's blocks are the same
// arithmetic.
#ifndef HAT_WEIGHT_H
#define HAT_WEIGHT_H

#include "../common/arithmetic.h"

// d = x_j - x_i, h2 = h^2: max(0, h^2 - d^2) (s2_i - d s1_i) / den_i, or
// (|d| < h) / count_i for a fallback row (a window of fewer than two
// distinct points, whose fit is the window's mean).
static inline double hat_weight(double d, double h, double h2, double s1, double s2, double den,
                                bool fallback, double count)
{
    if (fallback)
        return (abs_rule(d) < h ? 1.0 : 0.0) / count;
    const double k = h2 - d * d;
    return (k > 0.0 ? k : 0.0) * (s2 - d * s1) / den;
}

#endif
