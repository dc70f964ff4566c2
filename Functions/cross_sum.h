// The cross sum of cov_val over a run of the first pair's nodes:
//     G = sum over i in [begin, end) of a[i] * (K(z) * (s2' - (v s1') / h2))
// with v = p[i] - t2 and z = v / h2, the products added one by one in node
// order, each term with the operations of covariance().
#ifndef CROSS_SUM_H
#define CROSS_SUM_H

#include "field_nodes.h"

double cross_sum(const double *a, const double *p, int begin, int end, double t2, double h2,
                 moments s2, bool wide);
// wide: wide_lanes_usable() (wide_lanes.h), asked once per cov_matrix call.

#endif
