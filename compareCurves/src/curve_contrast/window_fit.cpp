// The local linear fits of several points over one candidate list. The points
// go through the two passes in groups of two vectors (four points with two
// lanes, eight with AVX), so that the divisions run side by side and the
// running sums of the points form independent chains. With two lanes the
// second pass reuses the distances of the first (the same quotients) rather
// than dividing again; with four the divider keeps up, and the distances
// would take twice the memory. Two vectors keep every running sum in a
// register.

#include "window_fit.h"

#include "../common/arithmetic.h"
#include "../common/wide_lanes.h"

namespace {

#define FIT_NAME fit_pairs
#define FIT_VECTOR dpair
#define FIT_SPLAT pair_of
#define FIT_TARGET
#define FIT_REUSE_U 1
#include "fit_group.inc"
#undef FIT_NAME
#undef FIT_VECTOR
#undef FIT_SPLAT
#undef FIT_TARGET
#undef FIT_REUSE_U

// Four points with two-lane vectors.
void narrow_group(const double *y, const double *x, int n, const int *list, int count,
                  const double *t, bool with_density, double h, double x_min, double x_max,
                  double *u_store, lane_results *out, int first)
{
    if (with_density)
        fit_pairs<true>(y, x, n, list, count, t, h, x_min, x_max, u_store, out, first);
    else
        fit_pairs<false>(y, x, n, list, count, t, h, x_min, x_max, u_store, out, first);
}

#ifdef WIDE_LANES
#define FIT_NAME fit_quads
#define FIT_VECTOR dquad
#define FIT_SPLAT quad_of
#define FIT_TARGET WIDE_TARGET
#define FIT_REUSE_U 0
#include "fit_group.inc"

// Eight points with four-lane vectors.
WIDE_TARGET void wide_group(const double *y, const double *x, int n, const int *list, int count,
                            const double *t, bool with_density, double h, double x_min,
                            double x_max, lane_results *out, int first)
{
    if (with_density)
        fit_quads<true>(y, x, n, list, count, t, h, x_min, x_max, nullptr, out, first);
    else
        fit_quads<false>(y, x, n, list, count, t, h, x_min, x_max, nullptr, out, first);
    WIDE_LEAVE();
}
#endif

}  // namespace

void fit_lanes(const double *y, const double *x, int n, const int *list, int count,
               const double t[FIT_LANES], int lanes, bool with_density, bool wide, double h,
               double x_min, double x_max, double *u_store, lane_results *out)
{
    int first = 0;
#ifdef WIDE_LANES
    for (; wide && lanes - first > 4; first += 8)
        wide_group(y, x, n, list, count, t + first, with_density, h, x_min, x_max, out, first);
#else
    (void)wide;
#endif
    for (; first < lanes; first += 4)
        narrow_group(y, x, n, list, count, t + first, with_density, h, x_min, x_max, u_store, out,
                     first);
}
