// The routines the resample_stat library exports, as a host declares them;
// each is described at its definition (resample_stat.cpp, fit_inflation.cpp,
// global_stat.cpp, subject_noise.cpp, field_factor.cpp). The library's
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
// The bootstrap's subject correction: each block of observations' residuals
// times (I - sym H)^(-1/2), H its block of the pilot fit's hat matrix
// (subject_noise.cpp).
void subject_noise(const int *n_blocks, const int *block_sizes, const double *x,
                   const double *s1, const double *s2, const double *den, const int *fallback,
                   const double *count, const double *h, const double *residuals,
                   const double *floor, double *noise);
// Standard normals from a key, for the field's draws (field_factor.cpp).
void field_normals(const double *keys, const int *n, double *normals);
// The bootstrap's pilot fit: the pooled local linear fit at each
// observation, its leverages and window sums (pilot_fit.cpp).
void pilot_fit(const int *n, const double *x, const double *y, const double *h, double *fit,
               double *leverage, double *s0, double *s1, double *s2, double *den,
               double *count, int *fallback);
// The Gaussian field's factor from the eigen decomposition of its
// covariance, and the factor times normal draws combined by contrasts
// (field_factor.cpp).
void field_factor(const double *covariance, const int *n, const double *share, double *factor,
                  int *rank, double *values);
void field_draws(const double *factor, const int *n_points, const int *rank,
                 const double *normals, const int *n_draws, const int *n_groups,
                 const double *contrasts, double *values);

#ifdef __cplusplus
}
#endif

#endif
