// The scratch of one call of resample_stat, taken from the heap in one block,
// and the designs of the groups, prepared once per call.
#ifndef SCRATCH_H
#define SCRATCH_H

#include "../common/group_layout.h"  // group_size, as multiscale_stat counts the groups

#include "design_rows.h"
#include "window_moments.h"

struct tables {
    group_design *design;  // per group
    int *list;             // largest group: a candidate list, and the sort's work space
    double *share;         // per group, of the current bandwidth
    double *scaling, *mass;  // per grid point
    double *density;       // group x grid point
    double *fits;          // per batch column: group x grid point
    double *variance;      // per batch column: group
    unsigned char *finite; // per batch column: group, whether its responses are finite
    unsigned char *moderate;  // ... and at most 2^400 in size (the running sums)
    int *started;          // per pair: a bandwidth has initialised its statistics
    int *masked;           // the marked grid points of one pair and bandwidth
    row_set *rows;
    double *block;         // the batch's responses, block after block of columns, each
                           // transposed: all rows x the block's width
    double *residual;      // the residuals at the design points, laid out as block
                           // (batch_residuals) or as one block of the largest group
    double *data_fits;     // largest group: the fits at its design points, and
    double *u_store;       // U_PER_CANDIDATE per observation: distances, of the
                           // window route of one column (group_tables.h)
    moment_plan plan;      // largest group: the running sums' plan (variance_mode 2)
    double *root_rad;      // per grid point: sqrt(rad) with the variances given
    double *out;           // the fits of a set of rows: row capacity x MAX_BLOCK
    double *best;          // per batch column: a pair's maximum at one bandwidth
    long long rows_total;  // rows of a transposed block: n_total
    int batch;             // columns per batch
    bool batch_residuals;  // residual holds the batch's blocks, not one
    int step;              // columns per block: the widest block of the machine
    bool wide;             // four lanes (wide_lanes.h)
    void *memory;

    // The narrowest block that holds `columns` (at most step) columns.
    int width_for(int columns) const;
};

// Takes the scratch and prepares the designs: false, with nothing held,
// when the heap refuses it. residuals: the residual variances are fitted
// (variance_mode 0 or 2), which takes a table of residuals (as large as block,
// or with running as one block of it) and the scratch of the window route
// over the largest group; running: by the running sums (variance_mode 2),
// which takes their plan.
bool take_tables(tables *t, const double *x, const int *sizes, int n_total,
                 int n_groups, int n_grid, int n_columns, bool residuals, bool running);
void release_tables(tables *t);

#endif
