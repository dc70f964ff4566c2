# How far the variance of a group's local linear fit exceeds the variance the
# statistic's normalisation assumes for it, through the routine fit_inflation
# of the package's library resample_stat.
#
# The statistic divides the difference of two fits by the limiting standard
# error, which takes sigma^2 S(t, h) / (n h f(t)) for the variance of a
# group's fit at t (f the group's boundary-corrected design density, S the
# kernel scaling). The fit's actual variance (errors of equal variance) is
# sigma^2 sum(w_i^2), with w_i its local linear weights normalised to sum 1.
# Their ratio
#
#     rho(t, h) = sum(w_i^2) * n h f(t) / S(t, h)
#
# is near 1 wherever the window is well filled, but grows without bound where
# the window's design points sit on one side of t or in a tight cluster: the
# line through them is then extrapolated to t. There the normalised
# difference has a standard deviation of sqrt(rho), far above 1, and its
# largest values, however calibrated, would set the critical value for every
# other position.

# rho for the design points x (in [0, 1]) of each group (integer codes 1..G)
# at every grid point and bandwidth: an n_grid x n_bw x n_groups array, Inf
# where the window is empty or the fit undefined.
fit_inflation <- function(x, group, grid01, bw01) {
  group <- as.integer(group)
  n_groups <- max(group)
  o <- order(group)
  n_grid <- length(grid01)
  n_bw <- length(bw01)
  routine <- entry_routine("fit_inflation")
  out <- .C(routine,
            x = as.double(x[o]), group_sizes = tabulate(group, n_groups),
            n_total = length(x), n_groups = as.integer(n_groups),
            grid = as.double(grid01), bandwidths = as.double(bw01),
            n_grid = as.integer(n_grid), n_bandwidths = as.integer(n_bw),
            inflation = double(n_grid * n_bw * n_groups), NAOK = TRUE)$inflation
  array(out, c(n_grid, n_bw, n_groups))
}
