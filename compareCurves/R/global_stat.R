# Comparisons of the groups' whole curves, beside the multiscale statistic,
# through the entry routines global_stat and bootstrap_global of the
# package's library resample_stat: for the data's responses, or for the wild
# bootstrap's resamples drawn by the library from their keys exactly as
# bootstrap_stat draws them (so the same resamples as the multiscale
# statistic's), alone or together with bootstrap_stat's statistics in one
# call. Internal: the design is already mapped to [0, 1] and grouped.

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
#   floor: each group's noise level is raised to it where below it;
#   variances: NULL, or each group's noise level, which every column then
#     takes as it is in place of its own (so that the resamples' statistics
#     are studentised as the data's are).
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
                              components = names(global_components), floor = 0,
                              variances = NULL) {
  call <- sys.call()
  if (is.null(y) == is.null(setup))
    refuse("y", "or `setup` (with `keys`) must be given, and not both", call)
  g <- global_options(l2_bw01, effect_bw01, components, floor, call)
  if (is.null(setup)) {
    if (!is.null(keys)) refuse("keys", "go with `setup`, not with `y`", call)
    a <- resample_arguments(y, x01, sizes, grid01, numeric(), numeric(), NULL, call)
    from_keys <- 0L
    n_columns <- a$n_columns
    a$unit <- 1L; a$n_units <- 1L; a$centre <- a$scale <- keys <- 0
  } else {
    a <- bootstrap_arguments(setup, o, x01, sizes, grid01, numeric(), numeric(), NULL, call)
    n_columns <- key_count(keys, call)
    from_keys <- 1L
    a$y <- 0
  }
  check_global_sizes(a, g, n_columns, call)
  g <- given_variances(g, variances, a$n_groups, call)
  call_global(a, from_keys, keys, g, n_columns)
}

# global_stat's .C call: `a` as resample_arguments or bootstrap_arguments
# give it (with y, or centre, scale, unit and n_units), the options `g`.
call_global <- function(a, from_keys, keys, g, n_columns) {
  n <- global_sizes(g, a$n_groups, a$n_pairs, n_columns)
  routine <- entry_routine("global_stat")
  out <- .C(routine,
            y = a$y, from_keys = as.integer(from_keys), centre = a$centre, scale = a$scale,
            unit = as.integer(a$unit), n_units = as.integer(a$n_units), keys = as.double(keys),
            x = a$x, group_sizes = a$sizes, n_total = a$n_total, n_groups = a$n_groups,
            grid = a$grid, n_grid = a$n_grid, l2_bandwidths = g$l2, n_l2 = as.integer(g$n_l2),
            effect_bandwidth = g$effect, floor = g$floor, components = g$bits,
            n_columns = as.integer(n_columns), variances = variance_cells(g, n[["variances"]]),
            lines = double(n[["lines"]]), pair_wald = double(n[["pair_wald"]]),
            global_wald = double(n[["global_wald"]]), pair_l2 = double(n[["pair_l2"]]),
            effect = double(n[["effect"]]), NAOK = TRUE)
  shape_global(out, g, a$n_groups, a$n_pairs, n_columns)
}

# The wild bootstrap's statistics and the global components of the same
# resamples in one library call (bootstrap_global), which draws them once:
# list(stat = what bootstrap_statistics gives, global = what
# global_statistics gives from the same setup and keys), bit for bit. `a`
# is bootstrap_arguments()' result (the engine's grouped design, grid,
# bandwidths, corrections and positions); the global components take the
# same grid.
bootstrap_global_statistics <- function(a, keys, l2_bw01 = c(0.5, 1), effect_bw01 = 0.5,
                                        components = names(global_components), floor = 0,
                                        variances = NULL, call = sys.call(-1L)) {
  g <- global_options(l2_bw01, effect_bw01, components, floor, call)
  n_columns <- key_count(keys, call)
  check_product(a$n_pairs, n_columns, "n_pairs * resamples", "keys", call)
  check_global_sizes(a, g, n_columns, call)
  g <- given_variances(g, variances, a$n_groups, call)
  n <- global_sizes(g, a$n_groups, a$n_pairs, n_columns)
  routine <- entry_routine("bootstrap_global")
  out <- .C(routine,
            centre = a$centre, scale = a$scale, unit = a$unit, n_units = a$n_units, keys = keys,
            x = a$x, group_sizes = a$sizes, n_total = a$n_total, n_groups = a$n_groups,
            grid = a$grid, bandwidths = a$bw, n_grid = a$n_grid, n_bandwidths = a$n_bw,
            corrections = a$corrections, n_columns = as.integer(n_columns),
            position_mask = a$mask, stat = double(a$n_pairs * n_columns),
            l2_bandwidths = g$l2, n_l2 = as.integer(g$n_l2), effect_bandwidth = g$effect,
            floor = g$floor, components = g$bits,
            variances = variance_cells(g, n[["variances"]]),
            lines = double(n[["lines"]]), pair_wald = double(n[["pair_wald"]]),
            global_wald = double(n[["global_wald"]]), pair_l2 = double(n[["pair_l2"]]),
            effect = double(n[["effect"]]), NAOK = TRUE)
  list(stat = matrix(out$stat, a$n_pairs, n_columns),
       global = shape_global(out, g, a$n_groups, a$n_pairs, n_columns))
}

# The components' options, checked once: the bit sum, the bandwidths and
# the floor as the library takes them.
global_options <- function(l2_bw01, effect_bw01, components, floor, call) {
  if (!is.character(components) || anyNA(components) ||
      !all(components %in% names(global_components)))
    refuse("components", sprintf("must name some of %s", quoted_list(names(global_components))),
           call)
  check_numeric(l2_bw01, "l2_bw01", call)
  check_finite(l2_bw01, "l2_bw01", call)
  if (any(l2_bw01 <= 0))
    refuse("l2_bw01", sprintf("must be positive, but is not at position %s",
                              index_list(which(l2_bw01 <= 0))), call)
  if (!is.numeric(effect_bw01) || length(effect_bw01) != 1L || !is.finite(effect_bw01) ||
      effect_bw01 <= 0)
    refuse("effect_bw01", "must be a single positive bandwidth", call)
  if (!is.numeric(floor) || length(floor) != 1L || !is.finite(floor) || floor < 0)
    refuse("floor", "must be a single number, at least 0", call)
  bits <- sum(global_components[unique(components)])
  list(bits = as.integer(bits), l2 = as.double(l2_bw01), n_l2 = length(l2_bw01),
       effect = as.double(effect_bw01), floor = as.double(floor),
       has = function(name) bitwAnd(bits, global_components[[name]]) != 0L)
}

# The given noise levels (NULL for none), checked: one per group, each at
# least 0 or NaN (a group too small for its own); the library's bit 16.
given_variances <- function(g, variances, n_groups, call) {
  if (is.null(variances)) return(g)
  if (!is.numeric(variances) || length(variances) != n_groups ||
      any(!is.nan(variances) & (is.na(variances) | variances < 0 | !is.finite(variances))))
    refuse("variances", sprintf("must hold one noise level per group (%d), each at least 0 or NaN",
                                n_groups), call)
  g$bits <- g$bits + 16L
  g$given <- as.double(variances)
  g
}

# The variances' cells of a call: the given levels in the first column's
# cells, which the library reads before it writes any.
variance_cells <- function(g, cells) {
  out <- double(cells)
  if (!is.null(g$given)) out[seq_along(g$given)] <- g$given
  out
}

key_count <- function(keys, call) {
  if (!is.double(keys) || length(keys) %% 2L != 0L || length(keys) == 0L)
    refuse("keys", "must be a double vector of two keys per resample", call)
  length(keys) %/% 2L
}

check_global_sizes <- function(a, g, n_columns, call) {
  check_product(a$n_groups, 2 * n_columns, "n_groups * 2 * n_columns", "keys", call)
  check_product(a$n_pairs, as.double(max(g$n_l2, 1L)) * n_columns,
                "n_pairs * length(l2_bw01) * n_columns", "l2_bw01", call)
}

# The lengths of a call's output vectors (one cell for a component not
# asked for).
global_sizes <- function(g, n_groups, n_pairs, n_columns) {
  size <- function(asked, n) if (asked) n else 1
  c(variances = n_groups * n_columns,
    lines = size(g$has("lines") || g$has("global"), 2 * n_groups * n_columns),
    pair_wald = size(g$has("lines"), n_pairs * n_columns),
    global_wald = size(g$has("global"), n_columns),
    pair_l2 = size(g$has("l2"), n_pairs * g$n_l2 * n_columns),
    effect = size(g$has("effect"), n_pairs * n_columns))
}

shape_global <- function(out, g, n_groups, n_pairs, n_columns) {
  res <- list(variances = matrix(out$variances, n_groups, n_columns))
  if (g$has("lines") || g$has("global")) {
    l <- array(out$lines, c(2L, n_groups, n_columns))
    res$level <- matrix(l[1L, , ], n_groups, n_columns)
    res$slope <- matrix(l[2L, , ], n_groups, n_columns)
  }
  if (g$has("lines")) res$pair_wald <- matrix(out$pair_wald, n_pairs, n_columns)
  if (g$has("global")) res$global_wald <- out$global_wald
  if (g$has("l2")) res$pair_l2 <- array(out$pair_l2, c(n_pairs, g$n_l2, n_columns))
  if (g$has("effect")) res$effect <- matrix(out$effect, n_pairs, n_columns)
  res
}
