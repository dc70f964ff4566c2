// The scratch of one multiscale_stat call: the tables it takes, the size of
// each, and how the last one is divided. The one place that knows the
// layout; the allocation-failure test sizes its expectations by it too.
#ifndef STAT_SCRATCH_H
#define STAT_SCRATCH_H

#include "window_fit.h"

// The tables, taken in this order, one request each, and released together:
// the fits at one group's design points (for its residual variance), the
// sorted design points of all groups, the per-bandwidth tables of the
// statistic (group shares, fits and densities per group and grid point,
// residual variances, kernel scaling per grid point), and the window tables.
enum { DATA_FITS, SORTED_X, SHARE, FIT, DENSITY, VARIANCE, SCALING, WINDOWS, N_TABLES };

struct stat_scratch_sizes {
    long long doubles[N_TABLES];  // each table's size in doubles
    // The parts of the WINDOWS table, in this order: the distances of
    // U_PER_CANDIDATE points per observation of the largest group (doubles),
    // the kernel mass per grid point (doubles), a bit set over the largest
    // group (words of 64 bits), the sorted order of every observation and a
    // candidate list over the largest group (ints, two to a double).
    long long u_store, mass, mark_words, int_pairs;
    long long rows;  // observations in the sorted tables
};

// The sizes for a call over `rows` observations in all (the sorted design
// points of all groups lie side by side; the caller counts them), the
// largest group of `largest` observations (the other per-observation tables
// serve one group at a time), n_groups groups and n_grid grid points. A
// count of zero or below takes no element; the heap still gets a request
// for one (take_doubles, heap.h).
static inline stat_scratch_sizes stat_scratch_sizes_of(long long rows, long long largest,
                                                       int n_groups, int n_grid)
{
    stat_scratch_sizes s;
    s.rows = rows;
    s.u_store = U_PER_CANDIDATE * largest;
    s.mass = n_grid > 0 ? n_grid : 0;
    s.mark_words = (largest + 63) / 64;
    s.int_pairs = (s.rows + largest + 1) / 2;
    const long long per_point = (long long)n_groups * n_grid;
    const long long doubles[N_TABLES] = {largest,   s.rows,   n_groups, per_point,
                                         per_point, n_groups, n_grid,
                                         s.u_store + s.mass + s.mark_words + s.int_pairs};
    for (int t = 0; t < N_TABLES; t++)
        s.doubles[t] = doubles[t];
    return s;
}

// The tables of one call, with the WINDOWS table divided into its parts.
struct stat_scratch {
    double *table[N_TABLES];
    double *u_store, *mass;
    unsigned long long *marks;  // all zero, as window_index requires
    int *order;                 // rows ints
    int *list;                  // one int per observation of the largest group
};

// Takes every table or none: after a failure the ones already taken are
// released and false is returned.
bool take_stat_scratch(const stat_scratch_sizes &sizes, stat_scratch *scratch);
void release_stat_scratch(stat_scratch *scratch);

#endif
