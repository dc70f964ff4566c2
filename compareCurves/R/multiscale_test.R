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
multiscale_test <- function(y, ..., subject = NULL, grid = NULL, bandwidths = NULL, corrections = NULL,
                            alpha = 0.05, calibration = c("bootstrap", "gaussian"), n_sim = NULL,
                            seed = NULL, range = NULL, null = NULL, workers = 1L, cluster = NULL,
                            progress = TRUE)
  UseMethod("multiscale_test")

# Formula interface: response ~ design | group, evaluated as lm does, with
# subset and na.action (see test_frontend.R); `subject` is looked up in
# `data` as the formula's variables are (or names a column of it).
multiscale_test.formula <- function(formula, data = NULL, subset, na.action = na.omit, ...,
                                    subject = NULL, grid = NULL, bandwidths = NULL, corrections = NULL,
                                    alpha = 0.05, calibration = c("bootstrap", "gaussian"),
                                    n_sim = NULL, seed = NULL, range = NULL, null = NULL,
                                    workers = 1L, cluster = NULL, progress = TRUE) {
  matched <- match.call(expand.dots = FALSE)
  call <- recorded_call(match.call())
  refuse_dots(list(...), call)
  frame <- formula_frame(formula, data, if (!missing(subset)) substitute(subset), na.action,
                         parent.frame(), call, subject = substitute(subject))
  d <- check_test_data(frame$y, frame$x, frame$group, call, frame$subject)
  result <- run_core(d, supplied_options(matched, environment(), call, d$x_kind), frame$labels, call)
  result$na_action <- frame$na_action
  result$formula <- formula
  result$x_kind <- design_kind(frame$x)
  result
}

multiscale_test.default <- function(y, x, group, ...,
                                    subject = NULL, grid = NULL, bandwidths = NULL, corrections = NULL,
                                    alpha = 0.05, calibration = c("bootstrap", "gaussian"),
                                    n_sim = NULL, seed = NULL, range = NULL, null = NULL,
                                    workers = 1L, cluster = NULL, progress = TRUE) {
  matched <- match.call(expand.dots = FALSE)
  call <- recorded_call(match.call())
  labels <- c(y = deparse1(substitute(y)), x = deparse1(substitute(x)),
              group = deparse1(substitute(group)))
  if (missing(x)) refuse("x", "is missing: give the design points", call)
  if (missing(group)) refuse("group", "is missing: give the group of each observation", call)
  refuse_dots(list(...), call)
  d <- check_test_data(y, x, group, call, subject)
  if (!is.null(subject)) labels[["subject"]] <- deparse1(substitute(subject))
  result <- run_core(d, supplied_options(matched, environment(), call, d$x_kind), labels, call)
  result$x_kind <- design_kind(x)
  result
}

run_multiscale_test <- function(y, x, group, subject = NULL, grid = NULL, bandwidths = NULL, corrections = NULL,
                                alpha = 0.05, calibration = c("bootstrap", "gaussian"),
                                n_sim = NULL, seed = NULL, range = NULL,
                                null = NULL, workers = 1L, cluster = NULL,
                                progress = TRUE, ..., labels, call) {
  extra <- list(...)
  if (length(extra)) {
    given <- names(extra)
    if (is.null(given)) given <- character(length(extra))
    given[!nzchar(given)] <- "(unnamed)"
    refuse(given[1L], "is not an argument of multiscale_test", call)
  }

  # The data, checked by the front end (check_test_data): group is a factor
  # without empty levels and with at least two groups.
  sizes <- tabulate(group, nlevels(group))
  names(sizes) <- levels(group)

  # The affine map of the design onto [0, 1].
  range_given <- !is.null(range)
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
                          format(range[1L]), format(range[2L]), index_list(outside)), call)
  }
  width <- range[2L] - range[1L]
  if (!is.finite(width))
    refuse(if (range_given) "range" else "x",
           sprintf("spans %s to %s, an interval wider than the largest double: rescale the design (divide it by 1e10, say)",
                   format(range[1L]), format(range[2L])), call)
  x01 <- (x - range[1L]) / width

  # Alpha, draws and how they run.
  if (!is.numeric(alpha) || length(alpha) != 1L || !is.finite(alpha) || alpha <= 0 || alpha >= 1)
    refuse("alpha", "must be a single number strictly between 0 and 1", call)
  check_flag(progress, "progress", call)
  run <- check_parallel(workers, cluster, call)

  test_core(y, x, x01, group, sizes, range, width, grid, bandwidths, corrections, alpha,
            calibration, n_sim, seed, null, run, progress, labels, call,
            given = c(grid = !is.null(grid), bandwidths = !is.null(bandwidths),
                      corrections = !is.null(corrections), n_sim = !is.null(n_sim),
                      seed = !is.null(seed)), subject = subject)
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

# Checks shared by simulate_null and multiscale_test.

check_finite <- function(v, arg, call) {
  if (!is.numeric(v))
    refuse(arg, sprintf("must be a numeric vector, not %s", describe(v)), call)
  bad <- which(!is.finite(v))
  if (length(bad))
    refuse(arg, sprintf("holds a missing, NaN or infinite value at position %s", index_list(bad)), call)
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
    refuse("grid", sprintf("lies outside [0, 1] at position %s", index_list(outside)), call)
  sort(unique(grid))
}

# Bandwidths (on [0, 1]) in increasing order, each with its correction.
check_scales <- function(bandwidths, corrections, call, arg = "bandwidths") {
  check_finite(bandwidths, arg, call)
  if (!length(bandwidths)) refuse(arg, "is empty", call)
  if (any(bandwidths <= 0))
    refuse(arg, sprintf("must be positive, but is not at position %s",
                        index_list(which(bandwidths <= 0))), call)
  if (anyDuplicated(bandwidths))
    refuse(arg, sprintf("holds a bandwidth twice, at position %s", index_list(which(duplicated(bandwidths)))),
           call)
  if (is.null(corrections)) corrections <- default_corrections(bandwidths)
  check_finite(corrections, "corrections", call)
  check_same_length(corrections, "corrections", length(bandwidths), arg, call)
  o <- order(bandwidths)
  list(bandwidths = bandwidths[o], corrections = corrections[o])
}
