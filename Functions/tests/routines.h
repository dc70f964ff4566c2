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
using SubjectNoiseFn = void(const int *n_blocks, const int *block_sizes, const double *x,
                            const double *s1, const double *s2, const double *den,
                            const int *fallback, const double *count, const double *h,
                            const double *residuals, const double *floor, double *noise);
using FieldFactorFn = void(const double *covariance, const int *n, const double *share,
                           double *factor, int *rank, double *values);
using FieldDrawsFn = void(const double *factor, const int *n_points, const int *rank,
                          const double *normals, const int *n_draws, const int *n_groups,
                          const double *contrasts, double *values);

#endif
