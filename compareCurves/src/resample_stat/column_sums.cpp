// The sums of the fits over blocks of columns. Each lane runs the scalar
// steps of one column, in the same order, so its bits are that column's.

#include "column_sums.h"

#include "../common/wide_lanes.h"  // and lanes.h

namespace {

#define ROWS_NAME rows_pairs
#define ROWS_ANY rows_pairs_any
#define ROWS_VECTOR dpair
#define ROWS_SPLAT pair_of
#define ROWS_TARGET
#include "apply_rows.inc"
#undef ROWS_NAME
#undef ROWS_ANY
#undef ROWS_VECTOR
#undef ROWS_SPLAT
#undef ROWS_TARGET

#ifdef WIDE_LANES
#define ROWS_NAME rows_quads
#define ROWS_ANY rows_quads_any
#define ROWS_VECTOR dquad
#define ROWS_SPLAT quad_of
#define ROWS_TARGET WIDE_TARGET
#include "apply_rows.inc"

WIDE_TARGET void wide_rows(const row_set *s, const double *block, int vectors, bool residuals,
                           double *out)
{
    rows_quads_any(s, block, vectors, residuals, out);
    WIDE_LEAVE();
}
#endif

}  // namespace

int block_width(bool wide, int vectors)
{
#ifdef WIDE_LANES
    if (wide)
        return 4 * vectors;
#else
    (void)wide;
#endif
    return 2 * vectors;
}

void transpose_block(const double *y, long long stride, int n, const int *slot, int columns,
                     int width, double *block)
{
    // Observation by observation, so that each slot's lanes are written
    // together; the columns are read as parallel streams.
    for (int j = 0; j < n; j++) {
        double *lanes = block + (long long)slot[j] * width;
        for (int l = 0; l < columns; l++)
            lanes[l] = y[l * stride + j];
        for (int l = columns; l < width; l++)
            lanes[l] = 0.0;
    }
}

void transpose_lanes(const double *y, long long stride, int n, const int *slot, int columns,
                     int lane0, bool last, int width, double *block)
{
    for (int j = 0; j < n; j++) {
        double *lanes = block + (long long)slot[j] * width + lane0;
        for (int l = 0; l < columns; l++)
            lanes[l] = y[l * stride + j];
        if (last)
            for (int l = lane0 + columns; l < width; l++)
                block[(long long)slot[j] * width + l] = 0.0;
    }
}

void apply_rows(const row_set *s, const double *block, int width, bool wide, bool residuals,
                double *out)
{
#ifdef WIDE_LANES
    if (wide) {
        wide_rows(s, block, width / 4, residuals, out);
        return;
    }
#else
    (void)wide;
#endif
    rows_pairs_any(s, block, width / 2, residuals, out);
}

void sum_squares(const double *residuals, int width, const double *x, const int *slot, int n,
                 double *q)
{
    for (int l = 0; l < width; l++)
        q[l] = 0.0;
    for (int j = 0; j < n; j++) {
        if (!(x[j] >= 0.0 && x[j] <= 1.0))
            continue;
        const double *e = residuals + (long long)slot[j] * width;
        for (int l = 0; l < width; l++)
            q[l] += e[l] * e[l];
    }
}
