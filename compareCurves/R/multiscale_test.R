# The multiscale test of equal regression curves: data and a grouping in, a
# decision for every pair of groups out, at a family-wise level alpha.
#
# The design is mapped affinely onto [0, 1], where the libraries work; the
# grid and the bandwidths are given and reported on the scale of x. The
# critical value comes from the simulated null distribution (simulate_null),
# which the call simulates unless one is passed in as `null`.

# The generic carries the options that both methods share, so that args()
# and completion show them; the methods repeat them with the same defaults
# (a test keeps the three lists identical). Options come after `...` and are
# matched by their full names only.
multiscale_test <- function(y, ..., grid = NULL, bandwidths = NULL, corrections = NULL,
                            alpha = 0.05, calibration = c("bootstrap", "gaussian"), n_sim = NULL,
                            seed = NULL, range = NULL, null = NULL, workers = 1L, cluster = NULL,
                            progress = interactive())
  UseMethod("multiscale_test")

# Formula interface: response ~ design | group, evaluated as lm does, with
# subset and na.action (see test_frontend.R).
multiscale_test.formula <- function(formula, data = NULL, subset, na.action = na.omit, ...,
                                    grid = NULL, bandwidths = NULL, corrections = NULL,
                                    alpha = 0.05, calibration = c("bootstrap", "gaussian"),
                                    n_sim = NULL, seed = NULL, range = NULL, null = NULL,
                                    workers = 1L, cluster = NULL, progress = interactive()) {
  matched <- match.call(expand.dots = FALSE)
  call <- recorded_call(match.call())
  refuse_dots(list(...), call)
  frame <- formula_frame(formula, data, if (!missing(subset)) substitute(subset), na.action,
                         parent.frame(), call)
  d <- check_test_data(frame$y, frame$x, frame$group, call)
  result <- run_core(d, supplied_options(matched, environment(), call), frame$labels, call)
  result$na_action <- frame$na_action
  result$formula <- formula
  result
}

multiscale_test.default <- function(y, x, group, ...,
                                    grid = NULL, bandwidths = NULL, corrections = NULL,
                                    alpha = 0.05, calibration = c("bootstrap", "gaussian"),
                                    n_sim = NULL, seed = NULL, range = NULL, null = NULL,
                                    workers = 1L, cluster = NULL, progress = interactive()) {
  matched <- match.call(expand.dots = FALSE)
  call <- recorded_call(match.call())
  labels <- c(y = deparse1(substitute(y)), x = deparse1(substitute(x)),
              group = deparse1(substitute(group)))
  if (missing(x)) refuse("x", "is missing: give the design points", call)
  if (missing(group)) refuse("group", "is missing: give the group of each observation", call)
  refuse_dots(list(...), call)
  d <- check_test_data(y, x, group, call)
  run_core(d, supplied_options(matched, environment(), call), labels, call)
}

run_multiscale_test <- function(y, x, group, grid = NULL, bandwidths = NULL, corrections = NULL,
                                alpha = 0.05, n_sim = 1000L, seed = NULL, range = NULL,
                                null = NULL, workers = 1L, cluster = NULL,
                                progress = interactive(), ..., labels, call) {
  extra <- list(...)
  if (length(extra)) {
    given <- names(extra)
    if (is.null(given)) given <- character(length(extra))
    given[!nzchar(given)] <- "(unnamed)"
    refuse(given[1L], "is not an argument of multiscale_test", call)
  }

  # The data.
  check_finite(y, "y", call)
  check_finite(x, "x", call)
  check_same_length(x, "x", length(y), "y", call)
  if (is.null(group) || !is.atomic(group) || length(group) != length(y))
    refuse("group", sprintf("must be a vector with one group per observation (%.0f of them), not %s of length %.0f",
                            length(y), describe(group), length(group)), call)
  if (anyNA(group))
    refuse("group", sprintf("holds NA (missing group) at position %s", positions(which(is.na(group)))), call)
  group <- if (is.factor(group)) group else factor(group)
  empty <- levels(group)[tabulate(group, nlevels(group)) == 0L]
  if (length(empty)) {
    warning(sprintf("group level%s without observations dropped: %s",
                    if (length(empty) > 1L) "s" else "", paste(empty, collapse = ", ")),
            call. = FALSE)
    group <- droplevels(group)
  }
  if (nlevels(group) < 2L)
    refuse("group", "must hold at least two groups to compare", call)
  sizes <- tabulate(group, nlevels(group))
  names(sizes) <- levels(group)

  # The affine map of the design onto [0, 1].
  if (is.null(range)) {
    range <- base::range(x)
    if (range[1L] == range[2L])
      refuse("x", "takes a single value: the design points must spread over an interval", call)
  } else {
    check_finite(range, "range", call)
    if (length(range) != 2L || range[1L] >= range[2L])
      refuse("range", "must be two numbers, the lower end first, that enclose the design points", call)
    outside <- which(x < range[1L] | x > range[2L])
    if (length(outside))
      refuse("x", sprintf("lies outside `range` (%s, %s) at position %s",
                          format(range[1L]), format(range[2L]), positions(outside)), call)
  }
  width <- range[2L] - range[1L]
  x01 <- (x - range[1L]) / width

  # Alpha, draws and how they run.
  if (!is.numeric(alpha) || length(alpha) != 1L || !is.finite(alpha) || alpha <= 0 || alpha >= 1)
    refuse("alpha", "must be a single number strictly between 0 and 1", call)
  check_flag(progress, "progress", call)
  run <- check_parallel(workers, cluster, call)

  # Grid, bandwidths and corrections on [0, 1]: from the simulated null
  # distribution when one is given, otherwise from the arguments or the
  # defaults.
  if (!is.null(null)) {
    if (!inherits(null, "multiscale_null"))
      refuse("null", sprintf("must be the result of simulate_null() or the `null` element of a test, not %s",
                             describe(null)), call)
    given <- c(grid = !is.null(grid), bandwidths = !is.null(bandwidths),
               corrections = !is.null(corrections), n_sim = !missing(n_sim), seed = !missing(seed))
    if (any(given))
      refuse(names(which(given))[1L], "comes from `null`: give either `null` or this argument", call)
    if (null$n_groups != length(sizes))
      refuse("null", sprintf("was simulated for %.0f groups, but `group` has %.0f",
                             null$n_groups, length(sizes)), call)
    grid01 <- null$grid
    bw01 <- null$bandwidths
    corrections <- null$corrections
  } else {
    n_sim <- check_count(n_sim, "n_sim", 1, call)
    seed <- check_seed(seed, call)
    grid01 <- if (is.null(grid)) default_grid() else {
      check_finite(grid, "grid", call)
      outside <- which(grid < range[1L] | grid > range[2L])
      if (length(outside))
        refuse("grid", sprintf("lies outside the range (%s, %s) of the design at position %s",
                               format(range[1L]), format(range[2L]), positions(outside)), call)
      (sort(unique(grid)) - range[1L]) / width
    }
    if (is.null(bandwidths)) {
      if (!is.null(corrections))
        refuse("corrections", "needs `bandwidths`: give the bandwidths they belong to", call)
      bw01 <- data_bandwidths(x01, group, grid01, call)
      corrections <- default_corrections(bw01)
    } else {
      sc <- check_scales(bandwidths / width, corrections, call, arg = "bandwidths")
      bw01 <- sc$bandwidths
      corrections <- sc$corrections
    }
  }
  valid <- valid_positions(x01, group, grid01, bw01)
  if (!any(valid)) {
    refuse("bandwidths", sprintf("are all too small for this design: at every position some group has fewer than two distinct design points within the bandwidth. Bandwidths must exceed about %s here",
                                 format(design_bandwidth(x01, group, grid01) * width, digits = 4)), call)
  }
  if (!all(valid))
    warning(sprintf("%d of %d positions (grid point, bandwidth) are left out of the statistic: some group has fewer than two distinct design points within the bandwidth there (the smallest bandwidth that avoids this is about %s)",
                    sum(!valid), length(valid),
                    format(design_bandwidth(x01, group, grid01) * width, digits = 4)), call. = FALSE)
  stat <- pair_statistics(y, x01, group, grid01, bw01, corrections, valid)
  if (is.null(null))
    null <- simulate_maxima(grid01, bw01, corrections, length(sizes), n_sim, seed, run, progress)

  pairs <- which(lower.tri(stat), arr.ind = TRUE)
  pairs <- pairs[order(pairs[, "col"], pairs[, "row"]), , drop = FALSE]
  statistic <- stat[pairs]
  if (any(is.nan(statistic)))
    stop("the statistic of a pair is not a number", call. = FALSE)
  critical <- critical_value(null$max_corrected, alpha)
  p_value <- vapply(statistic, function(s) (1 + sum(null$max_corrected >= s)) / (null$n_sim + 1), 0)
  table <- data.frame(group1 = levels(group)[pairs[, "col"]], group2 = levels(group)[pairs[, "row"]],
                      statistic = statistic, p_value = p_value, differ = statistic > critical,
                      stringsAsFactors = FALSE)

  structure(list(pairs = table, statistic = stat, critical_value = critical, alpha = alpha,
                 n_sim = null$n_sim, seed = null$seed,
                 grid = range[1L] + grid01 * width, bandwidths = bw01 * width,
                 corrections = corrections, valid = valid, range = range, sizes = sizes,
                 null = null, data = list(y = y, x = x, x01 = x01, group = group),
                 labels = labels, call = call),
            class = "multiscale_test")
}

# The ceiling((1 - alpha) (n_sim + 1))-th smallest of the simulated maxima,
# so that `statistic > critical value` holds exactly when the p-value
# (1 + #{maxima >= statistic}) / (n_sim + 1) is at most alpha. Inf, with a
# warning, when there are too few draws for that level.
critical_value <- function(maxima, alpha) {
  n <- length(maxima)
  allowed <- floor(alpha * (n + 1) + sqrt(.Machine$double.eps))
  if (allowed < 1) {
    warning(sprintf("%.0f draws are too few for level %g: at least %.0f are needed, so no pair can be declared different",
                    n, alpha, ceiling(1 / alpha - 1)), call. = FALSE)
    return(Inf)
  }
  sort(maxima)[n + 1 - allowed]
}

# The default bandwidths for this design (default_bandwidths of the smallest
# group), with the smallest raised where needed so that every window of the
# grid, and every design point's own window, holds two distinct design points
# of every group; otherwise the local linear fit there is undefined.
data_bandwidths <- function(x01, group, grid01, call) {
  n_min <- min(tabulate(group, nlevels(group)))
  smallest <- max(min(0.25, 5 / n_min), 1.05 * design_bandwidth(x01, group, grid01))
  if (smallest >= 0.5)
    refuse("x", "is too sparse in some group: even bandwidths of half the design range leave windows with fewer than two distinct design points", call)
  default_bandwidths(n_min, largest = max(0.25, smallest), smallest = smallest)
}

# The bandwidth that every group's design needs.
design_bandwidth <- function(x01, group, grid01)
  max(vapply(split(x01, group), needed_bandwidth, 0, grid = grid01))

# The bandwidth a group's design needs: the largest distance from a grid
# point to its second nearest distinct design point, and from a design point
# to its nearest other one.
needed_bandwidth <- function(x, grid) {
  u <- sort(unique(x))
  if (length(u) < 2L) return(Inf)
  k <- findInterval(grid, u)
  near <- vapply(-1:2, function(s) {
    i <- k + s
    d <- abs(grid - u[pmin(pmax(i, 1L), length(u))])
    d[i < 1L | i > length(u)] <- Inf
    d
  }, grid)
  near <- matrix(near, length(grid))
  second <- apply(near, 1L, function(r) sort(r)[2L])
  max(second, diff(u))
}

# The positions (grid point, bandwidth) at which every group's estimates are
# defined: a grid point's window holds at least two distinct design points of
# every group, and at that bandwidth every design point's own window holds
# another one (the residual variance fits there). The test is the libraries'
# own: |(t - x) / h| < 1. Returns an n_grid x n_bandwidths logical matrix.
valid_positions <- function(x01, group, grid01, bw01) {
  valid <- matrix(TRUE, length(grid01), length(bw01))
  for (g in levels(group)) {
    u <- sort(unique(x01[group == g]))
    for (i in seq_along(bw01)) {
      h <- bw01[i]
      gaps <- diff(u) / h < 1
      lonely <- !(c(FALSE, gaps) | c(gaps, FALSE))
      if (any(lonely)) valid[, i] <- FALSE
      else valid[, i] <- valid[, i] & rowSums(abs(outer(grid01, u, "-") / h) < 1) >= 2L
    }
  }
  valid
}

# The matrix of pairwise statistics over the valid positions. With every
# position valid this is one call of multiscale_stat; otherwise one call per
# bandwidth over its valid grid points, and the maximum over bandwidths,
# which is what the single call computes over all positions.
pair_statistics <- function(y, x01, group, grid01, bw01, corrections, valid) {
  if (all(valid)) return(multiscale_stat(y, x01, group, grid01, bw01, corrections))
  per_bandwidth <- lapply(which(colSums(valid) > 0), function(i)
    multiscale_stat(y, x01, group, grid01[valid[, i]], bw01[i], corrections[i]))
  Reduce(pmax, per_bandwidth)
}

# Checks shared by simulate_null and multiscale_test.

check_finite <- function(v, arg, call) {
  if (!is.numeric(v))
    refuse(arg, sprintf("must be a numeric vector, not %s", describe(v)), call)
  bad <- which(!is.finite(v))
  if (length(bad))
    refuse(arg, sprintf("holds a missing, NaN or infinite value at position %s", positions(bad)), call)
  invisible(v)
}

check_count <- function(v, arg, at_least, call) {
  if (!is.numeric(v) || length(v) != 1L || !is.finite(v) || v != floor(v) || v < at_least ||
      v > .Machine$integer.max)
    refuse(arg, sprintf("must be a single whole number, at least %.0f", at_least), call)
  as.integer(v)
}

check_seed <- function(seed, call) {
  if (is.null(seed)) return(NULL)
  if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed) || seed != floor(seed) ||
      abs(seed) > .Machine$integer.max)
    refuse("seed", "must be NULL or a single whole number", call)
  as.integer(seed)
}

# Grid points on [0, 1], sorted, without repeats.
check_unit_grid <- function(grid, call) {
  check_finite(grid, "grid", call)
  if (!length(grid)) refuse("grid", "is empty", call)
  outside <- which(grid < 0 | grid > 1)
  if (length(outside))
    refuse("grid", sprintf("lies outside [0, 1] at position %s", positions(outside)), call)
  sort(unique(grid))
}

# Bandwidths (on [0, 1]) in increasing order, each with its correction.
check_scales <- function(bandwidths, corrections, call, arg = "bandwidths") {
  check_finite(bandwidths, arg, call)
  if (!length(bandwidths)) refuse(arg, "is empty", call)
  if (any(bandwidths <= 0))
    refuse(arg, sprintf("must be positive, but is not at position %s",
                        positions(which(bandwidths <= 0))), call)
  if (anyDuplicated(bandwidths))
    refuse(arg, sprintf("holds a bandwidth twice, at position %s", positions(which(duplicated(bandwidths)))),
           call)
  if (is.null(corrections)) corrections <- default_corrections(bandwidths)
  check_finite(corrections, "corrections", call)
  check_same_length(corrections, "corrections", length(bandwidths), arg, call)
  o <- order(bandwidths)
  list(bandwidths = bandwidths[o], corrections = corrections[o])
}
