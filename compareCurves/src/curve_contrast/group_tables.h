// One group's tables at one bandwidth for the multiscale statistic: the local
// linear fit and the design density at every grid point, and the residual
// variance.
#ifndef GROUP_TABLES_H
#define GROUP_TABLES_H

#include "window_index.h"

// The rows of one group at one bandwidth h.
struct group_rows {
    double *fit;      // n_grid values
    double *density;  // n_grid values
    double *variance; // one value
};

// Scratch of the window route, for a group of up to n observations.
struct window_scratch {
    int *list;          // n ints: a candidate list, and the sort's work space
    double *data_fits;  // n doubles: the fits at the design points
    double *u_store;    // U_PER_CANDIDATE * n doubles: distances (window_fit.h)
    bool wide;          // wide_lanes_usable() (wide_lanes.h)
};

// True when every response and design point of the group is finite.
bool group_is_finite(const double *y, const double *x, int n);

// By the plain estimators over the whole group: for any group and bandwidth.
void group_tables_plain(const double *y, const double *x, int n, const double *grid,
                        int n_grid, double h, group_rows rows);

// The same values by visiting only the observations that can lie inside each
// window. Requires a group of n >= 1 finite values, sorted into w, and
// h > 0 and finite; mass[m] is kernel_mass(grid[m], h).
void group_tables_fast(const double *y, const window_index *w, const double *grid, int n_grid,
                       double h, const double *mass, window_scratch scratch, group_rows rows);

// The residual variance alone, as group_tables_fast gives it (the same
// requirements but the grid's).
double residual_variance_fast(const double *y, const window_index *w, double h,
                              window_scratch scratch);

#endif
