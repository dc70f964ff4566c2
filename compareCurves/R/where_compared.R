# Where each pair of groups is compared. A pair is compared at a grid point
# and bandwidth only where both groups have data of their own: the window
# |t - x| < h holds at least `min_distinct` distinct design points and
# `min_count` observations of each group, the grid point lies within the
# group's design (extended by a quarter of the bandwidth), and at that
# bandwidth each group's residual variance is defined (every design point
# has another distinct one within the bandwidth), and the variance of each
# group's fit there is at most `max_inflation` times what the statistic's
# normalisation assumes (fit_inflation.R). So no group's curve is
# extrapolated beyond its data or from a bunch of points at one side of the
# window, and no window is fitted exactly through two points. With repeated
# measures the window must also hold observations of at least
# `min_subjects` subjects of each group: points of one or two subjects are
# those subjects' curves, not data of their group.

min_distinct <- 3L
min_count <- 5L
min_subjects <- 3L
# Chosen by measurement (docs/calibration.md): lower values cost positions
# on small groups, higher ones let a few unsteady windows set the critical
# value.
max_inflation <- 1.25

# Number of sorted values s in the open window (t - h, t + h), for every t
# (and its h).
in_window <- function(s, t, h)
  findInterval(t + h, s, left.open = TRUE) - findInterval(t - h, s)

# The largest distance from a distinct design point to its nearest other one
# (Inf with fewer than two): below it the group's residual variance is
# undefined, since that point's own fit has no other point in its window.
neighbour_gap <- function(x) sorted_gap(sort(unique(x)))

# The same for distinct values u in ascending order.
sorted_gap <- function(u) {
  if (length(u) < 2L) return(Inf)
  gaps <- diff(u)
  max(pmin(c(Inf, gaps), c(gaps, Inf)))
}

# For one group's design: an n_grid x n_bw logical matrix of the positions
# where the group has enough data.
group_positions <- function(x, grid01, bw01) {
  s <- sort(x)
  u <- unique(s)
  lonely <- sorted_gap(u)
  t <- rep(grid01, length(bw01))
  h <- rep(bw01, each = length(grid01))
  ok <- in_window(s, t, h) >= min_count & in_window(u, t, h) >= min_distinct &
    t >= u[1L] - h / 4 & t <= u[length(u)] + h / 4 & lonely / h < 1
  matrix(ok, length(grid01), length(bw01))
}

# For one group's subjects (a factor over the group's observations x): an
# n_grid x n_bw logical matrix of the positions whose window holds
# observations of at least min_subjects of them.
subject_positions <- function(x, subject, grid01, bw01) {
  t <- rep(grid01, length(bw01))
  h <- rep(bw01, each = length(grid01))
  count <- integer(length(t))
  for (xs in split(x, subject, drop = TRUE)) count <- count + (in_window(sort(xs), t, h) > 0L)
  matrix(count >= min_subjects, length(grid01), length(bw01))
}

# The pairs (j, k), j < k, in the order of the libraries: (1, 2), (1, 3),
# ..., (1, G), (2, 3), ...
pair_index <- function(n_groups) {
  p <- which(upper.tri(diag(n_groups)), arr.ind = TRUE)
  p <- p[order(p[, "row"], p[, "col"]), , drop = FALSE]
  cbind(j = p[, "row"], k = p[, "col"])
}

# The positions of every pair: a logical array n_grid x n_bw x n_pairs. `use`
# (n_bw x n_pairs logical, NULL for all) restricts each pair to its own
# bandwidths (pair_bandwidths in test_core.R); with `subject` (a factor over
# the sample), windows need several subjects of each group too. Each group's
# own positions come with it as the attribute "groups", n_grid x n_bw x
# n_groups.
comparison_mask <- function(x01, group, grid01, bw01, use = NULL, subject = NULL) {
  per_group <- lapply(split(x01, group), group_positions, grid01 = grid01, bw01 = bw01)
  if (!is.null(subject)) {
    by_subject <- mapply(subject_positions, split(x01, group), split(subject, group),
                         MoreArgs = list(grid01 = grid01, bw01 = bw01), SIMPLIFY = FALSE)
    per_group <- Map(`&`, per_group, by_subject)
  }
  steady <- fit_inflation(x01, group, grid01, bw01) <= max_inflation
  for (g in seq_along(per_group)) per_group[[g]] <- per_group[[g]] & steady[, , g]
  pairs <- pair_index(nlevels(group))
  out <- array(FALSE, c(length(grid01), length(bw01), nrow(pairs)))
  for (p in seq_len(nrow(pairs))) {
    out[, , p] <- per_group[[pairs[p, "j"]]] & per_group[[pairs[p, "k"]]]
    if (!is.null(use)) out[, !use[, p], p] <- FALSE
  }
  attr(out, "groups") <- array(unlist(per_group), c(length(grid01), length(bw01), length(per_group)))
  out
}

# Observations in a canonical order, by group, then design point, then a key
# of the response (tie_key in unit_keys.R) and the response, then (with
# subjects) the subject's unit number: every computation runs in this
# order, so that the result does not depend on the order of the rows (sums
# in another order differ in their last bits, and the bootstrap's
# resamples differ in the rows of subjects tied in x and y). Observations
# tied in x must not follow their responses' size: the residual variances
# and the bootstrap's pseudo-residuals take differences of neighbours in
# this order, which sorted responses would shrink. The key mixes the ranks
# of the design point and of the response among the distinct ones into a
# number unrelated to the response's size, so that adding a constant to the
# responses or scaling them keeps the order. Nothing here depends on a
# label: the groups' blocks come in the order of the levels, but each
# group's own order is that of its data.
canonical_order <- function(y, x, group, subject = NULL) {
  unit <- if (is.null(subject)) integer(length(y)) else unit_ranks(x, y, group, subject)$unit
  order(as.integer(group), x, tie_key(x, y), y, unit)
}

# The residual variances below which a group's estimate is taken as zero
# noise, for responses scaled as test_core scales them (largest |y| in
# [1, 2), or all zero): the square root of the machine epsilon relative to
# the largest response. Exact data (a line, a constant) otherwise have
# variances of rounding errors, and their fits' rounding differences would
# read as large normalised differences.
variance_floor <- function(y) .Machine$double.eps * max(1, max(abs(y)))^2

# A function that maps responses (an n x 1 matrix, rows in the order of the
# sample) to the n_pairs x 1 matrix of the pairs' statistics over their
# positions: for each pair the largest value of |T| less the bandwidth's
# correction, NA for a pair without positions; and, given `keys` and
# `setup` instead, resamples to theirs. The grouped order is fixed once; the
# library computes everything that depends on the design once per call, for
# all columns. The data's call has the bits of multiscale_stat, except that
# its residual variances are raised to `floor` (variance_floor) where below
# it. With `with_positions` it takes the first column only and returns
# position_values() of it (the statistics as `stat`), so that the data's
# per-position values come with its statistic at no extra cost.
#
# The resamples (bootstrap_setup's centre + scale * multiplier, the
# multipliers drawn by the library from two keys per resample, block_keys)
# estimate each one's residual variances again by the library's running
# window sums, in time linear in the group size and equal to
# multiscale_stat's to rounding; they may be computed before the data's.
statistic_engine <- function(x01, group, grid01, bw01, corrections, positions, floor = 0) {
  # the arguments' values, not promises that hold the caller's frame (the
  # engine goes to the workers of a future plan before its first call)
  force(grid01); force(bw01); force(corrections); force(positions); force(floor)
  o <- order(as.integer(group))
  # the test's canonical order is grouped already: no copy of each block then
  grouped <- identical(o, seq_along(o))
  sizes <- tabulate(as.integer(group), nlevels(group))
  xg <- x01[o]
  # what the engine's calls need, and nothing else, goes with it to workers
  rm(x01, group)
  if (grouped) o <- NULL
  data_variances <- NULL
  resample_args <- resample_setup <- NULL
  function(responses, with_positions = FALSE, keys = NULL, setup = NULL) {
    if (!is.null(keys)) {
      # The resamples' calls share every argument but the keys: those are
      # checked and converted once per setup (the test has one).
      if (is.null(resample_args) || !identical(setup, resample_setup)) {
        resample_args <<- bootstrap_arguments(setup, o, xg, sizes, grid01, bw01, corrections,
                                              positions, sys.call())
        resample_setup <<- setup
      }
      return(call_bootstrap(resample_args, keys)$stat)
    }
    r <- if (grouped) responses else responses[o, , drop = FALSE]
    # the data: each group's residual variance, raised to the floor where it
    # is defined and below it (undefined ones stay so: no pair of the group
    # is compared at that bandwidth)
    data_call <- function(variances = NULL) {
      if (with_positions)
        return(position_values(r[, 1L, drop = FALSE], xg, sizes, grid01, bw01, corrections,
                               mask = positions, variances = variances))
      if (is.null(variances))
        return(resample_statistics(r, xg, sizes, grid01, bw01, corrections, mask = positions,
                                   variance_mode = 0L))
      resample_statistics(r, xg, sizes, grid01, bw01, corrections, mask = positions,
                          variance_mode = 1L, variances = variances)
    }
    out <- data_call()
    v <- out$variances
    low <- !is.na(v) & v < floor
    if (any(low)) {
      v[low] <- floor
      out <- data_call(v)
    }
    data_variances <<- v
    if (with_positions) out else out$stat
  }
}

# The engine for resamples only, in a closure that holds the engine alone:
# the statistics of the resamples of `setup` with the given keys.
resamples_of <- function(engine) {
  force(engine)
  function(keys, setup) engine(keys = keys, setup = setup)
}

# The residual variances the engine's first call (the data) used.
engine_variances <- function(engine) environment(engine)$data_variances
