// peak_draw: the largest absolute pairwise difference between groups of one
// simulated draw, plain and after a correction per position.

#include "export.h"
#include "kernel.h"

EXPORTED double awert(double v)
{
    return abs_rule(v);
}

// draws holds n_points values per group, group after group. Both maxima start
// at +0.0 and are replaced only by a strictly greater value, so neither is
// ever negative, -0.0 or NaN: a NaN difference or corrected difference is
// skipped. The corrected maximum is taken over |d| - corrections[k] at every
// (pair, position) on its own, not derived from the plain maximum.
// n_groups < 2 reads nothing further; n_points <= 0 reads neither vector.
EXPORTED void peak_draw(const double *draws, const int *n_groups, const int *n_points,
                        const double *corrections, double *max_plain, double *max_corrected)
{
    const int ng = *n_groups;
    *max_plain = 0.0;
    *max_corrected = 0.0;
    if (ng < 2)
        return;
    const int np = *n_points;
    double plain = 0.0, corrected = 0.0;
    for (int i = 0; i < ng - 1; i++) {
        for (int j = i + 1; j < ng; j++) {
            for (int k = 0; k < np; k++) {
                const double a = abs_rule(draws[i * np + k] - draws[j * np + k]);
                if (a > plain)
                    plain = a;
                const double c = a - corrections[k];
                if (c > corrected)
                    corrected = c;
            }
        }
    }
    *max_plain = plain;
    *max_corrected = corrected;
}
