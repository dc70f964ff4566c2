# The data's residual variances by running window sums (route "running
# sums", taken above exact_limit observations in a group) against the exact
# route, over random designs with ties, points outside the grid's span and
# bandwidths down to just above the design's largest neighbour gap (windows
# of two or three distinct points). The stated tolerance: each group's
# variance within 1e-11 (v + max y^2) of the exact one; the fits at the grid
# points the same bits (they do not depend on the variances); every
# normalised difference and statistic within 1e-9 (1 + |value|).

ns <- asNamespace("compareCurves")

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
      ns$statistic_engine(x, group, grid, d$bw, cor, mask, floor = ns$variance_floor(ys),
                          route = route)(matrix(ys), with_positions = TRUE)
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
