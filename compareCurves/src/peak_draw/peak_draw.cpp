// peak_draw: the largest absolute pairwise difference between groups of one
// simulated draw, plain and after a correction per position.

#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/lanes.h"
#include "peak_draw.h"

// Both exported routines compute in the default floating-point mode
// (float_mode.h), whatever their caller's.
#include "../common/awert_routine.inc"

// Running maxima of one pair of groups over positions, eight positions at a
// time in four vectors, each lane with its own maxima. A lane takes a value
// only if it is strictly greater, as the plain loop does; the maximum of a
// set does not depend on the order of the comparisons (values that compare
// equal have the same bits, but for +0.0 and -0.0, neither of which ever
// replaces the start value +0.0), so the lanes combined give the bits of the
// plain loop.
enum { VECTORS = 4, LANES = 2 * VECTORS };

struct lane_maxima {
    dpair plain[VECTORS], corrected[VECTORS];
};

static void pair_maxima(const double *a, const double *b, const double *corrections, int np,
                        lane_maxima *m, double *plain, double *corrected)
{
    const dpair zero = pair_of(0.0);
    int k = 0;
    for (; k + LANES <= np; k += LANES) {
        for (int v = 0; v < VECTORS; v++) {
            const int e = k + 2 * v;
            const dpair av = {a[e], a[e + 1]}, bv = {b[e], b[e + 1]};
            const dpair cv = {corrections[e], corrections[e + 1]};
            const dpair d = av - bv;
            const dpair abs = d < zero ? -d : d;
            m->plain[v] = abs > m->plain[v] ? abs : m->plain[v];
            const dpair c = abs - cv;
            m->corrected[v] = c > m->corrected[v] ? c : m->corrected[v];
        }
    }
    for (; k < np; k++) {
        const double abs = abs_rule(a[k] - b[k]);
        if (abs > *plain)
            *plain = abs;
        const double c = abs - corrections[k];
        if (c > *corrected)
            *corrected = c;
    }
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
    const float_mode mode = float_mode_enter();
    const int ng = *n_groups;
    *max_plain = 0.0;
    *max_corrected = 0.0;
    if (ng < 2) {
        float_mode_leave(mode);
        return;
    }
    const int np = *n_points;
    // Without a position there is nothing to read, and the group offsets
    // i * np below would step draws by a negative amount (undefined even
    // when nothing is read through them).
    if (np <= 0) {
        float_mode_leave(mode);
        return;
    }
    lane_maxima m;
    for (int v = 0; v < VECTORS; v++)
        m.plain[v] = m.corrected[v] = pair_of(0.0);
    double plain = 0.0, corrected = 0.0;
    for (int i = 0; i < ng - 1; i++)
        for (int j = i + 1; j < ng; j++)
            pair_maxima(draws + i * np, draws + j * np, corrections, np, &m, &plain, &corrected);
    for (int v = 0; v < VECTORS; v++)
        for (int e = 0; e < 2; e++) {
            if (m.plain[v][e] > plain)
                plain = m.plain[v][e];
            if (m.corrected[v][e] > corrected)
                corrected = m.corrected[v][e];
        }
    *max_plain = plain;
    *max_corrected = corrected;
    float_mode_leave(mode);
}
