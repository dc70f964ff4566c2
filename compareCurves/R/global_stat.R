# Comparisons of the groups' whole curves, beside the multiscale statistic,
# through the entry routine global_stat of the package's library
# resample_stat: for the data's responses, or for the wild bootstrap's
# resamples drawn by the library from their keys exactly as bootstrap_stat
# draws them (so the same resamples as the multiscale statistic's). Internal:
# the design is already mapped to [0, 1] and grouped.

# The components global_stat computes, by name, and the bit of each.
global_components <- c(lines = 1L, global = 2L, l2 = 4L, effect = 8L)

# The global components of every column of y, or of the resamples of
# `setup` (bootstrap_setup, in the sample's order; put in the grouped order
# by `o` unless NULL) with `keys` (two per resample, block_keys).
#   x01, sizes: the grouped design, groups one after another (sizes[g]
#     observations each), in the test's canonical order;
#   grid01: the grid points of the L2 distances and average differences;
#   l2_bw01: the bandwidths of the L2 distances; effect_bw01: the one of
#     the average differences;
#   components: which of "lines" (the groups' straight lines and each pair's
#     Wald statistic), "global" (the Wald statistic of equal lines across
#     the groups), "l2" (each pair's studentised L2 distance at each of
#     l2_bw01), "effect" (each pair's average difference at effect_bw01);
#   floor: each group's noise level is raised to it where below it.
# Returns list(variances = n_groups x n_columns, the groups' noise levels
# (mean squared pseudo-residuals); and as asked for: level, slope (n_groups
# x n_columns: each group's least-squares line, level at its mean design
# point), pair_wald (n_pairs x n_columns), global_wald (n_columns),
# pair_l2 (array n_pairs x length(l2_bw01) x n_columns), effect (n_pairs x
# n_columns)). Pairs in the order of pair_index(); NaN where a value is
# undefined (the library routine's notes say when). Each column's values
# depend on that column (resample) alone.
global_statistics <- function(x01, sizes, grid01, y = NULL, setup = NULL, keys = NULL, o = NULL,
                              l2_bw01 = c(0.5, 1), effect_bw01 = 0.5,
                              components = names(global_components), floor = 0) {
  call <- sys.call()
  if (is.null(y) == is.null(setup))
    refuse("y", "or `setup` (with `keys`) must be given, and not both", call)
  if (!is.character(components) || anyNA(components) || !all(components %in% names(global_components)))
    refuse("components", sprintf("must name some of %s", quoted_list(names(global_components))), call)
  bits <- sum(global_components[unique(components)])
  check_numeric(l2_bw01, "l2_bw01", call)
  check_finite(l2_bw01, "l2_bw01", call)
  if (any(l2_bw01 <= 0)) refuse("l2_bw01", "must be positive", call)
  if (!is.numeric(effect_bw01) || length(effect_bw01) != 1L || !is.finite(effect_bw01) ||
      effect_bw01 <= 0)
    refuse("effect_bw01", "must be a single positive bandwidth", call)
  if (!is.numeric(floor) || length(floor) != 1L || !is.finite(floor) || floor < 0)
    refuse("floor", "must be a single number, at least 0", call)
  if (is.null(setup)) {
    if (!is.null(keys)) refuse("keys", "go with `setup`, not with `y`", call)
    a <- resample_arguments(y, x01, sizes, grid01, numeric(), numeric(), NULL, call)
    from_keys <- 0L
    n_columns <- a$n_columns
    unit <- 1L; n_units <- 1L; centre <- scale <- keys <- 0
  } else {
    a <- bootstrap_arguments(setup, o, x01, sizes, grid01, numeric(), numeric(), NULL, call)
    if (!is.double(keys) || length(keys) %% 2L != 0L || length(keys) == 0L)
      refuse("keys", "must be a double vector of two keys per resample", call)
    from_keys <- 1L
    n_columns <- length(keys) %/% 2L
    unit <- a$unit; n_units <- a$n_units; centre <- a$centre; scale <- a$scale
    a$y <- 0
  }
  n_l2 <- length(l2_bw01)
  check_product(a$n_groups, 2 * n_columns, "n_groups * 2 * n_columns", "y", call)
  check_product(a$n_pairs, as.double(max(n_l2, 1L)) * n_columns, "n_pairs * n_l2 * n_columns",
                "l2_bw01", call)
  has <- function(name) bitwAnd(bits, global_components[[name]]) != 0L
  lines <- has("lines") || has("global")
  size <- function(asked, n) if (asked) n else 1L
  out <- .C(entry_routine("global_stat"),
            y = a$y, from_keys = from_keys, centre = centre, scale = scale,
            unit = as.integer(unit), n_units = as.integer(n_units), keys = as.double(keys),
            x = a$x, group_sizes = a$sizes, n_total = a$n_total, n_groups = a$n_groups,
            grid = a$grid, n_grid = a$n_grid, l2_bandwidths = as.double(l2_bw01),
            n_l2 = as.integer(n_l2), effect_bandwidth = as.double(effect_bw01),
            floor = as.double(floor), components = as.integer(bits),
            n_columns = as.integer(n_columns),
            variances = double(a$n_groups * n_columns),
            lines = double(size(lines, 2 * a$n_groups * n_columns)),
            pair_wald = double(size(has("lines"), a$n_pairs * n_columns)),
            global_wald = double(size(has("global"), n_columns)),
            pair_l2 = double(size(has("l2"), a$n_pairs * n_l2 * n_columns)),
            effect = double(size(has("effect"), a$n_pairs * n_columns)),
            NAOK = TRUE)
  res <- list(variances = matrix(out$variances, a$n_groups, n_columns))
  if (lines) {
    l <- array(out$lines, c(2L, a$n_groups, n_columns))
    res$level <- matrix(l[1L, , ], a$n_groups, n_columns)
    res$slope <- matrix(l[2L, , ], a$n_groups, n_columns)
  }
  if (has("lines")) res$pair_wald <- matrix(out$pair_wald, a$n_pairs, n_columns)
  if (has("global")) res$global_wald <- out$global_wald
  if (has("l2")) res$pair_l2 <- array(out$pair_l2, c(a$n_pairs, n_l2, n_columns))
  if (has("effect")) res$effect <- matrix(out$effect, a$n_pairs, n_columns)
  res
}
