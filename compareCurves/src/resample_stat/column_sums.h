// Applying a set of weight rows to a block of response columns at once, the
// columns side by side in vector lanes.
#ifndef COLUMN_SUMS_H
#define COLUMN_SUMS_H

#include "design_rows.h"

// The widest block: eight vectors of four lanes.
enum { MAX_BLOCK = 32 };

// The block widths the machine runs, widest first: eight, four, two or one
// vector of its lanes (four with AVX, two otherwise).
int block_width(bool wide, int vectors);

// A group's responses of `width` columns in transposed form: the value of
// column l at slot p is block[p * width + l]. Lanes beyond `columns` hold 0.
void transpose_block(const double *y, long long stride, int n, const int *slot, int columns,
                     int width, double *block);

// Lanes [lane0, lane0 + columns) of the same form from `columns` columns of
// y; with last, the lanes from lane0 + columns to width are set to 0 as
// well. Filled a few lanes at a time, from lane0 = 0 up, a block ends as
// transpose_block leaves it.
void transpose_lanes(const double *y, long long stride, int n, const int *slot, int columns,
                     int lane0, bool last, int width, double *block);

// For every row r of s: lane l of the fit, sum(y * weight) / den.
//   fits:      out[r * width + l] receives the fit;
//   residuals: out[own * width + l], laid out as block, receives y at the
//              row's own slot minus the fit.
void apply_rows(const row_set *s, const double *block, int width, bool wide, bool residuals,
                double *out);

// q[l] = the sum, in index order over the observations j with x[j] in
// [0, 1], of e * e with e = residuals[slot[j] * width + l].
void sum_squares(const double *residuals, int width, const double *x, const int *slot, int n,
                 double *q);

#endif
