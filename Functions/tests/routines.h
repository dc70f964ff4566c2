// Signatures of the exported routines, as the host looks them up.
#ifndef TESTS_ROUTINES_H
#define TESTS_ROUTINES_H

using KernelFn = double(double);
using LocalLinearFn = double(const double *y, const double *x, int n, double point, double h);
using DensityFn = double(const double *x, int n, double point, double h);
using VarianceFn = double(const double *y, const double *x, int n, double h);
using ScalingFn = double(double point, double h);
using MultiscaleStatFn = void(const double *y, const double *x, const int *group_sizes,
                              const int *n_total, const int *n_groups, const double *grid,
                              const double *bandwidths, const int *n_grid,
                              const int *n_bandwidths, const double *corrections,
                              double *stat_matrix);
using CovValFn = double(double point1, double point2, double h1, double h2);
using CovMatrixFn = void(const double *points, const double *widths, const int *n_pairs,
                         double *cov_out);
using PeakDrawFn = void(const double *draws, const int *n_groups, const int *n_points,
                        const double *corrections, double *max_plain, double *max_corrected);
using ResampleStatFn = void(const double *y, const double *x, const int *group_sizes,
                            const int *n_total, const int *n_groups, const double *grid,
                            const double *bandwidths, const int *n_grid,
                            const int *n_bandwidths, const double *corrections,
                            const int *n_columns, const int *position_mask,
                            const int *variance_mode, double *variances, double *stat,
                            const int *want_positions, double *fits, double *normalised,
                            double *std_error);
using BootstrapStatFn = void(const double *centre, const double *scale, const int *unit,
                             const int *n_units, const double *keys, const double *x,
                             const int *group_sizes, const int *n_total, const int *n_groups,
                             const double *grid, const double *bandwidths, const int *n_grid,
                             const int *n_bandwidths, const double *corrections,
                             const int *n_columns, const int *position_mask, double *stat,
                             const int *want_responses, double *responses);
using FitInflationFn = void(const double *x, const int *group_sizes, const int *n_total,
                            const int *n_groups, const double *grid, const double *bandwidths,
                            const int *n_grid, const int *n_bandwidths, double *inflation);
using GlobalStatFn = void(const double *y, const int *from_keys, const double *centre,
                          const double *scale, const int *unit, const int *n_units,
                          const double *keys, const double *x, const int *group_sizes,
                          const int *n_total, const int *n_groups, const double *grid,
                          const int *n_grid, const double *l2_bandwidths, const int *n_l2,
                          const double *effect_bandwidth, const double *floor,
                          const int *components, const int *n_columns, double *variances,
                          double *lines, double *pair_wald, double *global_wald,
                          double *pair_l2, double *effect);
using BootstrapGlobalFn = void(const double *centre, const double *scale, const int *unit,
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

#endif
