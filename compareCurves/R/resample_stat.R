# Statistics of many response vectors that share one grouped design, through
# the entry routine resample_stat of the package's library resample_stat.
# Internal: the resampling calibration calls these with the design already
# mapped to [0, 1]. Arrays over positions are grid-major here, n_grid x n_bw x
# (groups or pairs); the library keeps the group or pair fastest, and the
# wrappers permute between the two.

# The pairwise statistics of every column of y.
#   y: numeric matrix n_total x n_columns (a vector is one column), rows
#      grouped group after group with `sizes` observations each;
#   mask: logical array n_grid x n_bw x n_pairs, where each pair is compared
#      (NULL: everywhere);
#   variance_mode 0: each column's own residual variances (the bits of
#      multiscale_stat), 1: `variances` (n_groups x n_bw) for every column,
#      2: each column's own, by running window sums (linear in the group
#      size; multiscale_stat's to rounding).
# Returns list(stat = n_pairs x n_columns matrix, variances = n_groups x n_bw
# matrix: column 1's in modes 0 and 2, the given ones in mode 1). A pair
# without a compared position has statistic NaN.
resample_statistics <- function(y, x01, sizes, grid01, bw01, corrections, mask = NULL,
                                variance_mode = 0L, variances = NULL) {
  call <- sys.call()
  a <- resample_arguments(y, x01, sizes, grid01, bw01, corrections, mask, call)
  if (!is.numeric(variance_mode) || length(variance_mode) != 1L ||
      !(variance_mode %in% c(0, 1, 2)))
    refuse("variance_mode", "must be 0 (each column's own variances), 1 (given) or 2 (each column's own, by running sums)", call)
  variance_mode <- as.integer(variance_mode)
  n_var <- a$n_groups * a$n_bw
  if (variance_mode == 1L) {
    if (is.null(variances))
      refuse("variances", "must be given with variance_mode = 1", call)
    check_numeric(variances, "variances", call)
    check_same_length(variances, "variances", n_var, "n_groups x n_bw", call)
    variances <- as.double(variances)
  } else {
    variances <- double(n_var)
  }
  out <- call_resample(a, variance_mode, variances, positions = FALSE)
  list(stat = matrix(out$stat, a$n_pairs, a$n_columns),
       variances = matrix(out$variances, a$n_groups, a$n_bw))
}

# The per-position values of one response vector (the first column of y):
# each group's fit, the signed normalised difference of each pair (its
# absolute value less the correction is the value whose maximum is the
# statistic) and the standard error of the difference of the fits, each an
# array n_grid x n_bw x (groups or pairs), the pairs' statistics and the
# groups' residual variances (n_groups x n_bw). With `variances`, those
# residual variances instead of the column's own (variance_mode 1); without,
# the column's own by `variance_mode` (0 or 2, as resample_statistics).
position_values <- function(y, x01, sizes, grid01, bw01, corrections, mask = NULL,
                            variances = NULL, variance_mode = 0L) {
  call <- sys.call()
  if (is.matrix(y) && ncol(y) > 1L) y <- y[, 1L, drop = FALSE]
  a <- resample_arguments(y, x01, sizes, grid01, bw01, corrections, mask, call)
  if (a$n_columns < 1L)
    refuse("y", "must hold at least one response vector", call)
  if (is.null(variances)) {
    if (!identical(variance_mode, 0L) && !identical(variance_mode, 2L))
      refuse("variance_mode", "must be 0L (sigma's rule) or 2L (running sums)", call)
    out <- call_resample(a, variance_mode, double(a$n_groups * a$n_bw), positions = TRUE)
  } else {
    check_numeric(variances, "variances", call)
    check_same_length(variances, "variances", a$n_groups * a$n_bw, "n_groups x n_bw", call)
    out <- call_resample(a, 1L, as.double(variances), positions = TRUE)
  }
  grid_major <- function(v, k) aperm(array(v, c(k, a$n_grid, a$n_bw)), c(2L, 3L, 1L))
  list(fit = grid_major(out$fits, a$n_groups),
       normalised = grid_major(out$normalised, a$n_pairs),
       std_error = grid_major(out$std_error, a$n_pairs),
       stat = out$stat[seq_len(a$n_pairs)],
       variances = matrix(out$variances, a$n_groups, a$n_bw))
}

# Checks the shared arguments (the checks of checks.R) and returns
# them as the library takes them.
resample_arguments <- function(y, x01, sizes, grid01, bw01, corrections, mask, call) {
  if (!is.numeric(y))
    refuse("y", sprintf("must be a numeric matrix, not %s", describe(y)), call)
  if (is.null(dim(y))) y <- matrix(y, ncol = 1L)
  if (length(dim(y)) != 2L)
    refuse("y", "must be a matrix (observations x response vectors)", call)
  # A finite sum of doubles has finite terms: the full scan (which names the
  # position) only when the sum is not finite, or the matrix not double.
  if (!is.double(y) || !is.finite(sum(y)))
    check_finite(y, "y", call)
  n <- nrow(y)
  check_numeric(x01, "x01", call)
  check_same_length(x01, "x01", n, "rows of y", call)
  check_finite(x01, "x01", call)
  sizes <- check_sizes(sizes, n, "sizes", call, at_least = 1L)
  n_groups <- length(sizes)
  n_pairs <- n_groups * (n_groups - 1L) / 2
  check_numeric(grid01, "grid01", call)
  check_finite(grid01, "grid01", call)
  check_numeric(bw01, "bw01", call)
  check_finite(bw01, "bw01", call)
  check_numeric(corrections, "corrections", call)
  check_same_length(corrections, "corrections", length(bw01), "bw01", call)
  n_grid <- length(grid01)
  n_bw <- length(bw01)
  check_product(n_pairs, as.double(n_grid) * n_bw, "n_pairs * n_grid * n_bw", "mask", call)
  check_product(n_pairs, ncol(y), "n_pairs * n_columns", "y", call)
  check_product(n_groups, as.double(n_grid) * n_bw, "n_groups * n_grid * n_bw", "grid01", call)
  if (is.null(mask)) {
    mask <- rep(1L, n_pairs * n_grid * n_bw)
  } else {
    if (!is.logical(mask) || !identical(as.integer(dim(mask)),
                                        as.integer(c(n_grid, n_bw, n_pairs))))
      refuse("mask", sprintf(
        "must be a logical array %d x %d x %d (grid points x bandwidths x pairs)",
        n_grid, n_bw, n_pairs), call)
    if (anyNA(mask))
      refuse("mask", "holds NA", call)
    mask <- as.integer(aperm(mask, c(3L, 1L, 2L)))  # pair fastest
  }
  # a double matrix goes to the library as it is (as.double would copy it)
  list(y = if (is.double(y)) y else as.double(y), x = as.double(x01), sizes = sizes, n_total = as.integer(n),
       n_groups = as.integer(n_groups), n_pairs = as.integer(n_pairs),
       grid = as.double(grid01), bw = as.double(bw01), corrections = as.double(corrections),
       n_grid = as.integer(n_grid), n_bw = as.integer(n_bw), n_columns = ncol(y),
       mask = mask)
}

call_resample <- function(a, variance_mode, variances, positions) {
  cells <- a$n_grid * a$n_bw
  routine <- entry_routine("resample_stat")
  .C(routine,
     y = a$y, x = a$x, group_sizes = a$sizes, n_total = a$n_total,
     n_groups = a$n_groups, grid = a$grid, bandwidths = a$bw, n_grid = a$n_grid,
     n_bandwidths = a$n_bw, corrections = a$corrections,
     n_columns = as.integer(a$n_columns), position_mask = a$mask,
     variance_mode = as.integer(variance_mode), variances = variances,
     stat = double(a$n_pairs * a$n_columns), want_positions = as.integer(positions),
     fits = double(if (positions) a$n_groups * cells else 1L),
     normalised = double(if (positions) a$n_pairs * cells else 1L),
     std_error = double(if (positions) a$n_pairs * cells else 1L),
     NAOK = TRUE)
}

# The wild bootstrap's resamples drawn by the library: the statistics (as
# resample_statistics gives them with variance_mode 2) of the resamples
# setup$centre + setup$scale * multiplier of the observation's unit, one
# resample per two keys (whole numbers in [0, 2^32), block_keys), the
# multipliers drawn by the library from them. setup (bootstrap_setup) and
# x01 in the grouped order of `sizes`. With `responses` the resamples too,
# as an n x count matrix.
bootstrap_statistics <- function(setup, keys, x01, sizes, grid01, bw01, corrections,
                                 mask = NULL, responses = FALSE) {
  call <- sys.call()
  a <- bootstrap_arguments(setup, NULL, x01, sizes, grid01, bw01, corrections, mask, call)
  out <- call_bootstrap(a, keys, responses, call)
  c(list(stat = out$stat), if (responses) list(responses = out$responses))
}

# Checks what a test's resamples share (the setup in the sample's order,
# put in the grouped order by `o` unless NULL) and returns it as the library
# takes it.
bootstrap_arguments <- function(setup, o, x01, sizes, grid01, bw01, corrections, mask, call) {
  if (!is.list(setup) || !all(c("centre", "scale", "unit", "n_units") %in% names(setup)))
    refuse("setup", "must be a list of centre, scale, unit and n_units (bootstrap_setup)", call)
  centre <- setup$centre
  scale <- setup$scale
  unit <- setup$unit
  if (!is.null(o)) {
    centre <- centre[o]
    scale <- scale[o]
    unit <- unit[o]
  }
  a <- resample_arguments(centre, x01, sizes, grid01, bw01, corrections, mask, call)
  check_numeric(scale, "setup$scale", call)
  check_same_length(scale, "setup$scale", a$n_total, "setup$centre", call)
  check_finite(scale, "setup$scale", call)
  n_units <- check_count(setup$n_units, "setup$n_units", 1, call)
  if (!is.numeric(unit) || length(unit) != a$n_total || anyNA(unit) ||
      any(unit < 1 | unit > n_units | unit != round(unit)))
    refuse("setup$unit", sprintf("must number each of the %d observations' unit, from 1 to setup$n_units = %d",
                                 a$n_total, n_units), call)
  a$centre <- as.double(centre)
  a$scale <- as.double(scale)
  a$unit <- as.integer(unit)
  a$n_units <- as.integer(n_units)
  a$y <- NULL
  a
}

call_bootstrap <- function(a, keys, responses = FALSE, call = sys.call(-1L)) {
  if (!is.double(keys) || length(keys) %% 2L != 0L || length(keys) == 0L)
    refuse("keys", "must be a double vector of two keys per resample", call)
  n_columns <- length(keys) %/% 2L
  check_product(a$n_pairs, n_columns, "n_pairs * resamples", "keys", call)
  if (responses) check_product(a$n_total, n_columns, "observations * resamples", "keys", call)
  routine <- entry_routine("bootstrap_stat")
  out <- .C(routine,
            centre = a$centre, scale = a$scale, unit = a$unit, n_units = a$n_units, keys = keys,
            x = a$x, group_sizes = a$sizes, n_total = a$n_total, n_groups = a$n_groups,
            grid = a$grid, bandwidths = a$bw, n_grid = a$n_grid, n_bandwidths = a$n_bw,
            corrections = a$corrections, n_columns = as.integer(n_columns),
            position_mask = a$mask, stat = double(a$n_pairs * n_columns),
            want_responses = as.integer(responses),
            responses = double(if (responses) a$n_total * n_columns else 1L),
            NAOK = TRUE)
  list(stat = matrix(out$stat, a$n_pairs, n_columns),
       responses = if (responses) matrix(out$responses, a$n_total, n_columns))
}
