// The cross sum of cov_val over a run of the first pair's nodes:
//     G = sum over i in [begin, end) of a[i] * (K(z) * (s2' - (v s1') / h2))
// with v = p[i] - t2 and z = v / h2, the products added one by one in node
// order, each term with the operations of covariance().
#ifndef CROSS_SUM_H
#define CROSS_SUM_H

#include "field_nodes.h"

// One row's cross sum over the column's factors a and locations p: its run
// [begin, end), its pair (t2, h2) with that pair's moments m2 = (s1', s2'),
// and g, which receives the sum.
struct cross_row {
    int begin, end;
    double t2, h2;
    moments m2;
    double g;
};

// wide: wide_lanes_usable() (wide_lanes.h), asked once per cov_matrix call.
void cross_sum(const double *a, const double *p, cross_row *row, bool wide);

// The sums of two rows over the same column at once, so that their chains of
// additions interleave.
void cross_sums(const double *a, const double *p, cross_row *first, cross_row *second,
                bool wide);

#endif
