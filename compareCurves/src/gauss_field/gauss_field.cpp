// gauss_field: covariance of the limiting Gaussian field of the normalised
// local linear estimates, indexed by (point, bandwidth) pairs.
//
// The node grid and the sums over it: field_nodes.h; the covariance of two
// pairs: covariance.cpp; the matrix over many pairs: field_matrix.cpp.

#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/kernel.h"
#include "covariance.h"
#include "field_matrix.h"
#include "gauss_field.h"

// Every exported routine computes in the default floating-point mode
// (float_mode.h), whatever its caller's.
#include "../common/epanc_routine.inc"

EXPORTED double cov_val(double point1, double point2, double h1, double h2)
{
    const float_mode mode = float_mode_enter();
    const double r = float_mode_value(covariance(float_mode_value(point1), float_mode_value(point2),
                                                 float_mode_value(h1), float_mode_value(h2)));
    float_mode_leave(mode);
    return r;
}

// Fills the part below the diagonal of the covariance matrix over n_pairs
// (point, bandwidth) pairs, column after column, with the column's pair as
// the first pair. The diagonal and the upper triangle are left as passed.
// Each element has the bits of cov_val; field_matrix.cpp shares the work
// that pairs have in common.
EXPORTED void cov_matrix(const double *points, const double *widths, const int *n_pairs,
                         double *cov_out)
{
    const float_mode mode = float_mode_enter();
    covariance_lower_triangle(points, widths, *n_pairs, cov_out);
    float_mode_leave(mode);
}
