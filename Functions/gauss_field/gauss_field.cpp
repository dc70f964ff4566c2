// gauss_field: covariance of the limiting Gaussian field of the normalised
// local linear estimates, indexed by (point, bandwidth) pairs.
//
// The node grid and the sums over it: field_nodes.h; the covariance of two
// pairs: covariance.cpp; the matrix over many pairs: field_matrix.cpp.

#include "../common/export.h"
#include "../common/kernel.h"
#include "covariance.h"
#include "field_matrix.h"

EXPORTED double epanc(double u)
{
    return kernel_epanc(u);
}

EXPORTED double cov_val(double point1, double point2, double h1, double h2)
{
    return covariance(point1, point2, h1, h2);
}

// Fills the part below the diagonal of the covariance matrix over n_pairs
// (point, bandwidth) pairs, column after column, with the column's pair as
// the first pair. The diagonal and the upper triangle are left as passed.
// Each element has the bits of cov_val; field_matrix.cpp shares the work
// that pairs have in common.
EXPORTED void cov_matrix(const double *points, const double *widths, const int *n_pairs,
                         double *cov_out)
{
    covariance_lower_triangle(points, widths, *n_pairs, cov_out);
}
