// The routines the resample_stat library exports, as a host declares them;
// each is described at its definition (resample_stat.cpp, fit_inflation.cpp,
// global_stat.cpp). The library's
// own sources include this header, so a definition that drifts from it does
// not compile, and the native tests and fuzzers take the routines' types
// from it. C or C++.
#ifndef RESAMPLE_STAT_H
#define RESAMPLE_STAT_H

#ifdef __cplusplus
extern "C" {
#endif

// The pairwise statistics of many response vectors on one grouped design.
void resample_stat(const double *y, const double *x, const int *group_sizes,
                   const int *n_total, const int *n_groups, const double *grid,
                   const double *bandwidths, const int *n_grid, const int *n_bandwidths,
                   const double *corrections, const int *n_columns, const int *position_mask,
                   const int *variance_mode, double *variances, double *stat,
                   const int *want_positions, double *fits, double *normalised,
                   double *std_error);
// The wild bootstrap's statistics: resample_stat's of resamples drawn here.
void bootstrap_stat(const double *centre, const double *scale, const int *unit,
                    const int *n_units, const double *keys, const double *x,
                    const int *group_sizes, const int *n_total, const int *n_groups,
                    const double *grid, const double *bandwidths, const int *n_grid,
                    const int *n_bandwidths, const double *corrections, const int *n_columns,
                    const int *position_mask, double *stat, const int *want_responses,
                    double *responses);
// Each group's variance inflation of its fit at every grid point and
// bandwidth (fit_inflation.cpp).
void fit_inflation(const double *x, const int *group_sizes, const int *n_total,
                   const int *n_groups, const double *grid, const double *bandwidths,
                   const int *n_grid, const int *n_bandwidths, double *inflation);
// The global components beside the multiscale statistic, of given columns
// or of the wild bootstrap's resamples (global_stat.cpp).
void global_stat(const double *y, const int *from_keys, const double *centre,
                 const double *scale, const int *unit, const int *n_units, const double *keys,
                 const double *x, const int *group_sizes, const int *n_total,
                 const int *n_groups, const double *grid, const int *n_grid,
                 const double *l2_bandwidths, const int *n_l2, const double *effect_bandwidth,
                 const double *floor, const int *components, const int *n_columns,
                 double *variances, double *lines, double *pair_wald, double *global_wald,
                 double *pair_l2, double *effect);
// bootstrap_stat's statistics and global_stat's components of the same
// resamples in one call (global_stat.cpp).
void bootstrap_global(const double *centre, const double *scale, const int *unit,
                      const int *n_units, const double *keys, const double *x,
                      const int *group_sizes, const int *n_total, const int *n_groups,
                      const double *grid, const double *bandwidths, const int *n_grid,
                      const int *n_bandwidths, const double *corrections,
                      const int *n_columns, const int *position_mask, double *stat,
                      const double *l2_bandwidths, const int *n_l2,
                      const double *effect_bandwidth, const double *floor,
                      const int *components, double *variances, double *lines,
                      double *pair_wald, double *global_wald, double *pair_l2,
                      double *effect);

#ifdef __cplusplus
}
#endif

#endif
