# The data's residual variances by running window sums (route "running
# sums", taken above exact_limit observations in a group) against the exact
# route, over random designs with ties, points outside the grid's span and
# bandwidths down to just above the design's largest neighbour gap (windows
# of two or three distinct points). The stated tolerance: each group's
# variance within 1e-11 (v + max y^2) of the exact one; the fits at the grid
# points the same bits (they do not depend on the variances); every
# normalised difference and statistic within 1e-9 (1 + |value|).

ns <- asNamespace("compareCurves")

# expr evaluated with the options `o` set
withr_options <- function(o, expr) {
  old <- options(o)
  on.exit(options(old))
  expr
}

# expr evaluated with the package's internal `name` set to `value`
with_binding <- function(name, value, expr) {
  old <- get(name, envir = ns)
  unlockBinding(name, ns)
  on.exit({
    assign(name, old, envir = ns)
    lockBinding(name, ns)
  })
  assign(name, value, envir = ns)
  expr
}

random_design <- function(seed) with_seed(seed, {
  n_groups <- sample(2:4, 1L)
  sizes <- sample(c(5:40, 100:400), n_groups, replace = TRUE)
  x <- unlist(lapply(sizes, function(n) {
    kind <- sample(3L, 1L)
    if (kind == 1L) runif(n)                                      # continuous
    else if (kind == 2L) round(runif(n) * sample(4:12, 1L)) / 10  # few tied values
    else sort(runif(n, -0.1, 1.1))                                # beyond [0, 1]
  }))
  group <- factor(rep(seq_len(n_groups), sizes))
  y <- sin(2 * pi * x) * sample(c(0, 1, 1e4), 1L) + rnorm(length(x), sd = runif(1L, 0.05, 2))
  # bandwidths from just above the largest neighbour gap of any group
  gap <- max(vapply(split(x, group), ns$neighbour_gap, 0))
  smallest <- min(0.3, gap * runif(1L, 1.01, 1.5))
  bw <- exp(seq(log(smallest), log(0.4), length.out = sample(1:5, 1L)))
  list(x = x, y = y, group = group, sizes = sizes, bw = unique(bw))
})

test_that("the running route of the data's variances agrees with the exact one to the stated tolerance", {
  grid <- seq(0, 1, length.out = 21)
  worst <- c(variance = 0, value = 0)
  for (seed in 1:150) {
    d <- random_design(seed)
    ys <- d$y / 2^ceiling(log2(max(abs(d$y)) * (1 + 1e-15)))    # as the test scales them
    o <- order(as.integer(d$group))
    ys <- ys[o]; x <- d$x[o]; group <- d$group[o]
    cor <- default_corrections(d$bw)
    mask <- array(TRUE, c(length(grid), length(d$bw), choose(nlevels(group), 2)))
    run <- function(route)
      ns$engine_statistic(ns$statistic_engine(x, group, grid, d$bw, cor, mask,
                                              floor = ns$variance_floor(ys), route = route),
                          matrix(ys), with_positions = TRUE)
    exact <- run("exact")
    running <- run("running sums")
    expect_identical(running$fit, exact$fit)
    big <- vapply(split(ys^2, group), max, 0)
    v0 <- exact$variances
    v2 <- running$variances
    expect_identical(is.na(v2), is.na(v0))
    ok <- !is.na(v0)
    scale <- (v0 + big)[ok]
    worst["variance"] <- max(worst["variance"], abs(v2 - v0)[ok] / scale)
    expect_true(all(abs(v2 - v0)[ok] <= 1e-11 * scale), info = sprintf("seed %d", seed))
    for (part in c("normalised", "stat")) {
      a <- exact[[part]]
      b <- running[[part]]
      expect_identical(is.na(b), is.na(a), info = sprintf("seed %d, %s", seed, part))
      both <- !is.na(a)
      err <- abs(b - a)[both] / (1 + abs(a[both]))
      worst["value"] <- max(worst["value"], err)
      expect_true(all(err <= 1e-9), info = sprintf("seed %d, %s", seed, part))
    }
  }
  # the route differs from the exact one somewhere, so the comparison bites
  expect_gt(worst[["variance"]], 0)
})

test_that("a test says which route its data's variances took, and summary prints it", {
  small <- with_seed(2, data.frame(x = runif(60), g = rep(c("a", "b"), each = 30)))
  small$y <- with_seed(3, sin(2 * pi * small$x) + rnorm(60, sd = 0.3))
  r <- multiscale_test(y ~ x | g, data = small, n_sim = 20, seed = 1, progress = FALSE)
  expect_identical(r$variance_route, "exact")
  expect_output(print(summary(r)), "Residual variances of the data: exact", fixed = TRUE)

  n <- ns$exact_limit + 1L
  large <- with_seed(4, data.frame(x = runif(2 * n), g = rep(c("a", "b"), each = n)))
  large$y <- with_seed(5, sin(2 * pi * large$x) + rnorm(2 * n, sd = 0.3))
  r <- multiscale_test(y ~ x | g, data = large, n_sim = 20, seed = 1, progress = FALSE)
  expect_identical(r$variance_route, "running sums")
  expect_output(print(summary(r)), "by running window sums", fixed = TRUE)
  # the statistic is the library's to rounding
  width <- diff(r$range)
  lib <- multiscale_stat(large$y, (large$x - r$range[1L]) / width, large$g,
                         (r$grid - r$range[1L]) / width, r$bandwidths / width, r$corrections)
  expect_equal(r$statistic[2L, 1L], lib[2L, 1L], tolerance = 1e-9)
})

test_that("calls cut into pieces of bandwidths and columns give the bits of one call", {
  d <- with_seed(6, data.frame(x = runif(240), g = rep(1:3, each = 80)))
  d$y <- with_seed(7, sin(2 * pi * d$x) + (d$g == 3) * d$x + rnorm(240, sd = 0.3))
  group <- factor(d$g)
  grid <- seq(0, 1, length.out = 15)
  bw <- c(0.06, 0.1, 0.15, 0.25, 0.4)
  cor <- default_corrections(bw)
  mask <- ns$comparison_mask(d$x, group, grid, bw)
  attr(mask, "groups") <- NULL
  mask[, 2:3, 1L] <- FALSE          # a pair compared at some pieces only
  mask[, 1L, 3L] <- FALSE
  setup <- ns$bootstrap_setup(d$y, d$x, group)
  keys <- as.double(with_seed(8, sample.int(1e6, 2 * 37)))
  run <- function(route) {
    e <- ns$statistic_engine(d$x, group, grid, bw, cor, mask, route = route)
    list(positions = ns$engine_statistic(e, matrix(d$y), with_positions = TRUE),
         stat = ns$engine_statistic(ns$statistic_engine(d$x, group, grid, bw, cor, mask,
                                                        route = route), matrix(d$y)),
         resamples = ns$engine_resamples(e, keys, setup))
  }
  for (route in c("exact", "running sums")) {
    whole <- run(route)
    # one bandwidth and one column a call
    cut <- withr_options(list(compareCurves.call_seconds = 1e-9),
                         list(plan = ns$call_plan(240, 5, 37), out = run(route)))
    expect_identical(cut$plan, list(bandwidths = as.list(1:5), columns = 1L))
    cut <- cut$out
    expect_identical(cut, whole)
    expect_true(all(is.finite(whole$resamples)))
  }
})

test_that("a test the machine cannot hold is refused with the memory it needs, a long one announced", {
  d <- with_seed(9, data.frame(x = runif(60), g = rep(c("a", "b"), each = 30)))
  d$y <- with_seed(10, sin(2 * pi * d$x) + rnorm(60, sd = 0.3))
  err <- with_binding("available_bytes", function() 1e6, expect_error(
    multiscale_test(y ~ x | g, data = d, n_sim = 20, seed = 1, progress = FALSE),
    class = "compareCurves_memory_error"))
  expect_s3_class(err, "compareCurves_input_error")
  expect_match(conditionMessage(err), "^`y` has 60 observations: their test would need about [0-9.]+ MB of memory, and this machine has 1 MB available$")
  expect_silent(ns$refuse_size(1e6, NULL, available = 2 * ns$expected_bytes(1e6)))

  # the estimate grows with the size and the resamples and falls with the processes
  one <- ns$expected_seconds(2e6, 8, 500)
  expect_gt(one, ns$expected_seconds(2e5, 8, 500))
  expect_gt(ns$expected_seconds(2e5, 8, 5000), ns$expected_seconds(2e5, 8, 500))
  expect_lt(ns$expected_seconds(2e6, 8, 500, processes = 3L), one / 2)
  run <- list(workers = 1L, cluster = NULL)
  expect_message(ns$announce_duration(2e6, 8, 500, "bootstrap", run),
                 "^multiscale_test: about [0-9]+ (s|min) expected for 2000000 observations and 500 resamples on one process")
  expect_message(ns$announce_duration(2e6, 8, 500, "bootstrap", list(workers = 3L, cluster = NULL)),
                 "on 3 processes")
  expect_silent(ns$announce_duration(1e4, 8, 500, "bootstrap", run))
  expect_silent(ns$announce_duration(2e6, 8, 1000, "gaussian", run))
})

test_that("the longest call is an option: longer calls at large sizes, the same plan below", {
  expect_identical(withr_options(list(compareCurves.call_seconds = 10), ns$call_plan(2e6, 8, 1e6)),
                   list(bandwidths = list(1:8), columns = 32L))
  expect_gt(length(ns$call_plan(2e6, 8, 1e6)$bandwidths), 1L)
  expect_identical(withr_options(list(compareCurves.call_seconds = 10), ns$call_plan(2e4, 8, 500)),
                   ns$call_plan(2e4, 8, 500))
  for (bad in list("1", -1, NA_real_, c(1, 2)))
    expect_error(withr_options(list(compareCurves.call_seconds = bad), ns$call_plan(2e4, 8, 500)),
                 "options(compareCurves.call_seconds)", fixed = TRUE, class = "compareCurves_input_error")
})
