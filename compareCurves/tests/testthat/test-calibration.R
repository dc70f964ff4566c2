# The wild-bootstrap calibration and the positions each pair is compared at:
# the pieces checked against direct computations, the resampled statistic
# against the library's, reproducibility, and the reporting of pairs that
# cannot be compared. Small designs and few resamples keep each call fast.

ns <- asNamespace("compareCurves")

# The local linear fit written out directly, O(n^2).
direct_fit <- function(x, y, at, h) vapply(at, function(t) {
  d <- x - t
  k <- pmax(0, 1 - (d / h)^2)
  m1 <- sum(k * d)
  m2 <- sum(k * d * d)
  w <- k * (m2 - d * m1)
  sum(w * y) / sum(w)
}, 0)

test_that("the pilot fit by prefix sums is the local linear fit, with its leverages", {
  d <- with_seed(1, list(x = runif(300), y = rnorm(300)))
  at <- c(0, 0.013, 0.5, 0.77, 1)
  expect_equal(ns$local_fit(d$x, d$y, at, 0.1)$fit, direct_fit(d$x, d$y, at, 0.1), tolerance = 1e-9)
  # the leverage of an observation is its own weight in its fit
  i <- c(1L, 17L, 200L)
  own <- vapply(i, function(j) direct_fit(d$x, replace(numeric(300), j, 1), d$x[j], 0.1), 0)
  expect_equal(ns$local_fit(d$x, d$y, d$x, 0.1)$leverage[i], own, tolerance = 1e-9)
  # straight lines are reproduced, also at the ends and with ties
  x <- rep(c(0, 0.1, 0.35, 0.6, 1), each = 3)
  expect_equal(ns$local_fit(x, 2 - 3 * x, c(0, 0.2, 1), 0.5)$fit, 2 - 3 * c(0, 0.2, 1))
  # an empty window takes the nearest response, a one-point window its mean
  expect_identical(ns$local_fit(c(0, 1), c(5, 7), c(0.2, 0.9), 0.1)$fit, c(5, 7))
  expect_identical(ns$local_fit(c(0, 0, 1), c(5, 6, 7), c(0, 1), 0.1)$leverage, c(0.5, 1))
})

# The library's pilot fit (running window sums) against local_fit (prefix
# sums in R) on 300 random designs: uniform, tied on a grid of 1/47, two
# clusters with a gap of 0.4 (wider than the bandwidth), four distinct
# points, and samples of 1 to 10. local_fit's prefix sums lose about 1e-7
# of a fit to cancellation (measured: at most 7e-7 over these designs), so
# fits and leverages agree to 1e-5 and the window sums to 1e-8 of the size
# of their terms. A window of one distinct point falls back to its mean in
# the library always; local_fit's rounding errors there can pass its test
# of the denominator, so such rows are compared by the library's rule.
test_that("the library's pilot fit is local_fit's, and falls back on windows of one point", {
  h <- 0.1
  with_seed(35, for (k in seq_len(300)) {
    n <- sample(c(1:10, 50, 500, 2000), 1L)
    x <- switch(sample(4L, 1L), runif(n), round(runif(n) * 47) / 47,
                ifelse(runif(n) < 0.5, runif(n, 0, 0.3), runif(n, 0.7, 1)),
                sample(c(0, 0.05, 0.5, 1), n, TRUE))
    y <- sin(6 * x) + rnorm(n)
    o <- order(x, y)
    x <- x[o]
    y <- y[o]
    a <- ns$local_fit(x, y, x, h)
    b <- ns$pilot_fit(x, y, h)
    win <- lapply(seq_len(n), function(i) which(x > x[i] - h & x < x[i] + h))
    lone <- vapply(seq_len(n), function(i) all(x[win[[i]]] == x[i]), TRUE)
    # a point at the window's edge to rounding (kernel below 1e-9 h^2) makes
    # both denominators rounding errors: such rows are left out
    edge <- vapply(seq_len(n), function(i) any(h^2 - (x[win[[i]]] - x[i])^2 < 1e-9 * h^2), TRUE)
    expect_equal(b$count, as.double(a$count))
    expect_identical(b$bad[!edge], (a$bad | lone)[!edge])
    ok <- !b$bad & !edge
    expect_equal(b$fit[ok], a$fit[ok], tolerance = 1e-5)
    expect_equal(b$leverage[ok], a$leverage[ok], tolerance = 1e-5)
    expect_equal(b$fit[b$bad], vapply(which(b$bad), function(i) mean(y[win[[i]]]), 0),
                 tolerance = 1e-12)
    expect_equal(b$leverage[b$bad], 1 / b$count[b$bad])
    for (s in list(list(b$s0, a$s0, h^2), list(b$s1, a$s1, h^3), list(b$s2, a$s2, h^4)))
      expect_lt(max(abs(s[[1L]] - s[[2L]])[!edge] / (s[[3L]] * b$count)[!edge], 0), 1e-8)
    expect_lt(max(abs(b$den - a$den)[ok] / (h^6 * b$count[ok]^2), 0), 1e-8)
  })
  # refused inputs: NaN throughout
  expect_true(all(is.nan(unlist(ns$pilot_fit(c(0.2, 0.1), c(1, 2), h)[1:7]))))
  expect_identical(ns$pilot_fit(double(), double(), h)$fit, double())
})

test_that("a pair is compared only where both groups have data", {
  # designs overlapping on [0.4, 0.6] only
  x <- c(seq(0, 0.6, length.out = 60), seq(0.4, 1, length.out = 60))
  group <- factor(rep(c("a", "b"), each = 60))
  grid01 <- seq(0, 1, by = 0.05)
  pos <- ns$comparison_mask(x, group, grid01, c(0.05, 0.1))
  compared <- grid01[apply(pos[, , 1L], 1L, any)]
  expect_true(all(compared >= 0.4 - 0.1 / 4 & compared <= 0.6 + 0.1 / 4))
  expect_true(any(compared == 0.5))
  # six distinct design points 0.2 apart: a window needs three of them
  xt <- rep(seq(0, 1, by = 0.2), each = 10)
  pos <- ns$comparison_mask(c(xt, xt), factor(rep(1:2, each = 60)), grid01, c(0.15, 0.25))
  expect_false(any(pos[, 1L, 1L]))
  expect_true(pos[grid01 == 0.4, 2L, 1L])
})

test_that("a window whose fit is far more variable than its normalisation assumes is left out", {
  # a dense even design: the fit's variance is its limit, also at the ends
  # (up to the Riemann sums there)
  rho <- ns$fit_inflation(seq(0, 1, length.out = 20001), rep(1L, 20001), c(0, 0.03, 0.5, 1),
                          c(0.02, 0.1))
  expect_true(all(abs(rho - 1) < 0.015))
  # five points bunched at one side of t = 0.5: the line through them is
  # extrapolated, and the variance is sum(w^2) of its weights (from the fits
  # of unit responses) against the normalisation's
  x <- c(seq(0, 0.35, by = 0.025), 0.445 + 0.0025 * 0:4, seq(0.65, 1, by = 0.025))
  w <- vapply(seq_along(x), function(i) ns$local_fit(x, replace(numeric(length(x)), i, 1), 0.5, 0.1)$fit, 0)
  k <- 0.75 * (1 - ((0.5 - x[abs(x - 0.5) < 0.1]) / 0.1)^2)
  # (the second group, an even design, is steady everywhere)
  group <- rep(1:2, c(length(x), 101))
  rho <- ns$fit_inflation(c(x, seq(0, 1, by = 0.01)), group, c(0.2, 0.5), 0.1)
  expect_equal(rho[2L, 1L, 1L], sum(w^2) * sum(k) / 0.599999999625, tolerance = 1e-9)
  expect_gt(rho[2L, 1L, 1L], 100)
  expect_true(all(rho[, , 2L] < 1.1))
  # the same bits with the groups' observations interleaved in the sample
  mixed <- order(c(seq_along(x) * 2, seq_len(101) * 2 - 1))
  expect_identical(ns$fit_inflation(c(x, seq(0, 1, by = 0.01))[mixed], group[mixed],
                                    c(0.2, 0.5), 0.1), rho)
  # the window passes the count, distinct-point and extent rules but not this
  expect_identical(ns$group_positions(x, c(0.2, 0.5), 0.1)[, 1L], c(TRUE, TRUE))
  pos <- ns$comparison_mask(c(x, seq(0, 1, by = 0.01)), factor(group), c(0.2, 0.5), 0.1)
  expect_identical(pos[, 1L, 1L], c(TRUE, FALSE))
})

test_that("the statistic over the pairs' positions is the library's where all are compared", {
  d <- with_seed(3, data.frame(x = runif(120), g = rep(1:3, each = 40)))
  d$y <- with_seed(4, sin(2 * pi * d$x) + rnorm(120, sd = 0.3))
  grid01 <- seq(0.1, 0.9, by = 0.1)
  bw <- c(0.15, 0.25)
  cor <- default_corrections(bw)
  group <- factor(d$g)
  full <- array(TRUE, c(length(grid01), 2L, 3L))
  engine <- ns$statistic_engine(d$x, group, grid01, bw, cor, full)
  lib <- multiscale_stat(d$y, d$x, d$g, grid01, bw, cor)
  expect_identical(ns$engine_statistic(engine, matrix(d$y))[, 1L], lib[lower.tri(lib)])
  # the resamples take their variances by running sums: a setup without
  # noise resamples the data's responses
  still <- list(centre = d$y, scale = numeric(120), unit = seq_len(120), n_units = 120L)
  again <- ns$engine_resamples(engine, keys = c(0, 1), setup = still)[, 1L]
  expect_identical(again, ns$resample_statistics(d$y, d$x, tabulate(d$g), grid01, bw, cor,
                                                 mask = full, variance_mode = 2L)$stat[, 1L])
  expect_equal(again, lib[lower.tri(lib)], tolerance = 1e-9)
  # another setup on the same engine gets its own resamples
  other <- d$y + (d$g == 1) * d$x
  shifted <- modifyList(still, list(centre = other))
  expect_identical(ns$engine_resamples(engine, keys = c(0, 1), setup = shifted)[, 1L],
                   ns$resample_statistics(other, d$x, tabulate(d$g), grid01, bw, cor,
                                          mask = full, variance_mode = 2L)$stat[, 1L])
  # the engine is an object that goes to workers as it is: a copy gives the
  # same statistics, and the data's variances are kept in it
  copy <- unserialize(serialize(engine, NULL))
  expect_identical(ns$engine_resamples(copy, keys = c(0, 1), setup = still)[, 1L], again)
  expect_identical(ns$engine_statistic(copy, matrix(d$y)), ns$engine_statistic(engine, matrix(d$y)))
  expect_identical(ns$engine_variances(copy), multiscale_variances <- ns$engine_variances(engine))
  expect_identical(dim(multiscale_variances), c(3L, 2L))
  # rows in any order: the engine groups them, and gives resamples back in
  # the sample's order (without noise, the responses themselves)
  mixed <- with_seed(5, sample(120))
  shuffled <- ns$statistic_engine(d$x[mixed], group[mixed], grid01, bw, cor, full)
  expect_false(is.null(shuffled$order))
  got <- ns$engine_resamples(shuffled, keys = c(0, 1), setup = lapply(still, function(v)
    if (length(v) == 120L) v[mixed] else v), responses = TRUE)
  expect_identical(got$responses[, 1L], d$y[mixed])
  o <- order(group[mixed])
  expect_identical(got$stat[, 1L],
                   ns$resample_statistics(d$y[mixed][o], d$x[mixed][o], tabulate(d$g), grid01, bw,
                                          cor, mask = full, variance_mode = 2L)$stat[, 1L])
  # a pair restricted to some positions: the maximum over those alone
  part <- full
  part[1:4, , 2L] <- FALSE
  part[, 2L, 3L] <- FALSE
  engine <- ns$statistic_engine(d$x, group, grid01, bw, cor, part)
  by_hand <- c(lib[2L, 1L],
               max(multiscale_stat(d$y, d$x, d$g, grid01[5:9], bw, cor)[3L, 1L]),
               multiscale_stat(d$y, d$x, d$g, grid01, bw[1L], cor[1L])[3L, 2L])
  expect_identical(ns$engine_statistic(engine, matrix(d$y))[, 1L], by_hand)
})

# A block's keys, the session's random-number state (and kind) left as it was.
keys_of <- function(stream, count) {
  restore <- ns$save_rng()
  on.exit(restore())
  ns$block_keys(stream, count)
}

# The library's resamples of a setup on one group of length(unit) points:
# with centre 0 and scale 1 they are the multipliers of the units.
library_resamples <- function(keys, n_units, unit = seq_len(n_units), centre = numeric(length(unit)),
                              scale = rep(1, length(unit))) {
  n <- length(unit)
  setup <- list(centre = centre, scale = scale, unit = unit, n_units = n_units)
  ns$bootstrap_statistics(setup, keys, seq(0, 1, length.out = n), n, 0.5, 0.25, 0,
                          responses = TRUE)$responses
}

test_that("the library's multipliers have the law of a random sign times the root of a Gamma(3, rate 3)", {
  keys <- keys_of(ns$block_streams(2L, 1L)[[1L]], 4L)
  expect_true(all(keys == floor(keys) & keys >= 0 & keys < 2^32))
  w <- library_resamples(keys, 50000L)
  expect_lt(abs(mean(w)), 0.01)
  expect_lt(abs(mean(w < 0) - 0.5), 0.01)
  expect_gt(suppressWarnings(stats::ks.test(as.vector(w)^2, "pgamma", 3, 3))$p.value, 1e-3)
  # no dependence between resamples or between neighbouring units
  expect_lt(max(abs(cor(w)[upper.tri(diag(4))])), 0.02)
  expect_lt(abs(cor(w[-1L, 1L], w[-50000L, 1L])), 0.02)
  expect_lt(abs(cor(abs(w[-1L, 1L]), abs(w[-50000L, 1L]))), 0.02)
  # a resample's multipliers depend on its keys alone, and a unit's on its
  # number, not on how many there are
  expect_identical(library_resamples(keys[3:4], 50000L)[, 1L], w[, 2L])
  expect_identical(library_resamples(keys[1:2], 100L)[, 1L], w[1:100, 1L])
  # the first resamples of a block do not depend on its length
  expect_identical(keys_of(ns$block_streams(2L, 1L)[[1L]], 2L),
                   keys[1:4])
})

test_that("a resample is the pilot plus the scaled residuals times its units' multipliers", {
  unit <- with_seed(6, sample(c(1:30, sample(30, 60, TRUE))))
  keys <- c(7, 123456789, 4294967295, 0)
  setup <- with_seed(7, list(centre = rnorm(90), scale = runif(90)))
  by_subject <- library_resamples(keys, 30L, unit, setup$centre, setup$scale)
  w <- library_resamples(keys, 30L)
  expect_identical(by_subject, setup$centre + setup$scale * w[unit, , drop = FALSE])
  # a key that is no whole number in [0, 2^32) gives that resample NaN
  # responses and statistics, and leaves the others alone
  for (bad in list(c(-1, 0), c(0, 2^32), c(0.5, 3), c(NaN, 1))) {
    out <- library_resamples(c(keys[1:2], bad), 30L)
    expect_identical(out[, 1L], w[, 1L])
    expect_true(all(is.nan(out[, 2L])))
  }
  # the statistics are resample_stat's (running sums) of the responses
  d <- with_seed(8, data.frame(x = runif(90), g = rep(1:3, each = 30)))
  grid01 <- seq(0.1, 0.9, by = 0.2)
  stats <- ns$bootstrap_statistics(c(setup, list(unit = unit, n_units = 30L)), c(keys, 5, 6),
                                   d$x, tabulate(d$g), grid01, c(0.2, 0.3), c(0.4, 0.2),
                                   responses = TRUE)
  expect_identical(stats$stat,
                   ns$resample_statistics(stats$responses, d$x, tabulate(d$g), grid01, c(0.2, 0.3),
                                          c(0.4, 0.2), variance_mode = 2L)$stat)
  expect_identical(dim(stats$stat), c(3L, 3L))
  # a unit out of range is refused before the library
  expect_error(ns$bootstrap_statistics(c(setup, list(unit = replace(unit, 4L, 31L), n_units = 30L)),
                                       keys, d$x, tabulate(d$g), grid01, 0.2, 0.4),
               class = "compareCurves_input_error", regexp = "setup\\$unit")
})

test_that("a block's resamples take keys from its own stream, in the order of the blocks", {
  streams <- ns$block_streams(5L, 2L)
  setup <- list(centre = 1, scale = 1, unit = 1L, n_units = 1L)
  seen <- NULL
  ns$bootstrap_block(1:2, streams, setup, 40L, function(keys, s) {
    seen <<- keys
    matrix(0, 1L, length(keys) / 2L)
  })
  expect_identical(seen, c(keys_of(streams[[1L]], 25L), keys_of(streams[[2L]], 15L)))
})

test_that("the bootstrap is reproducible from its seed, whatever the workers", {
  d <- with_seed(5, data.frame(x = runif(80), g = rep(c("p", "q"), each = 40)))
  d$y <- with_seed(6, rnorm(80))
  one <- multiscale_test(y ~ x | g, data = d, n_sim = 120, seed = 9, progress = FALSE)
  again <- multiscale_test(y ~ x | g, data = d, n_sim = 120, seed = 9, progress = FALSE)
  expect_identical(one$null$max_corrected, again$null$max_corrected)
  expect_identical(one$calibration, "bootstrap")
  expect_length(one$null$max_corrected, 120L)
  skip_on_os("windows")
  two <- multiscale_test(y ~ x | g, data = d, n_sim = 120, seed = 9, workers = 2, progress = FALSE)
  expect_identical(two$null$max_corrected, one$null$max_corrected)
  cluster <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cluster))
  spread <- multiscale_test(y ~ x | g, data = d, n_sim = 120, seed = 9, cluster = cluster,
                            progress = FALSE)
  expect_identical(spread$null$max_corrected, one$null$max_corrected)
  # the first resamples of a longer run are those of a shorter one
  longer <- multiscale_test(y ~ x | g, data = d, n_sim = 150, seed = 9, progress = FALSE)
  expect_identical(longer$null$max_corrected[1:120], one$null$max_corrected)
})

test_that("decisions follow p-values and the critical value; a clear difference is found", {
  d <- with_seed(7, data.frame(x = runif(150), g = rep(c("a", "b", "c"), each = 50)))
  d$y <- with_seed(8, sin(2 * pi * d$x) + 1.5 * (d$g == "c") * (abs(d$x - 0.5) < 0.2) +
                     rnorm(150, sd = 0.3))
  r <- multiscale_test(y ~ x | g, data = d, n_sim = 199, seed = 1, progress = FALSE,
                       look = "local")
  expect_identical(r$pairs$differ, r$pairs$p_value <= r$alpha)
  expect_identical(r$pairs$differ, r$pairs$statistic > r$critical_value)
  expect_identical(r$pairs$differ, c(FALSE, TRUE, TRUE))
  expect_true(all(r$pairs$positions > 0) && all(r$pairs$comparable))
})

test_that("a pair without common data is reported as not comparable, with a note", {
  x <- c(seq(0, 0.3, length.out = 40), seq(0.7, 1, length.out = 40), with_seed(1, runif(40)))
  g <- rep(c("left", "right", "all"), each = 40)
  y <- with_seed(9, rnorm(120))
  # other pairs are compared: a note, no warning
  expect_no_warning(r <- multiscale_test(y, x, g, n_sim = 50, seed = 2, progress = FALSE))
  w <- r$notes
  expect_true(any(grepl("not comparable by either look: left vs right \\(their designs do not overlap\\)",
                        w)))
  # left's design lies inside all's: the pair is compared wherever left has data
  expect_false(any(grepl("barely overlap", w)))
  lr <- r$pairs$group1 == "left" & r$pairs$group2 == "right" |
    r$pairs$group1 == "right" & r$pairs$group2 == "left"
  expect_false(r$pairs$comparable[lr])
  expect_identical(r$pairs$positions[lr], 0L)
  expect_true(is.na(r$pairs$p_value[lr]) && !r$pairs$differ[lr])
  expect_true(all(r$pairs$comparable[!lr]))
  expect_match(capture.output(print(r)), "^ left vs right .*not comparable", all = FALSE)
  expect_match(capture.output(summary(r)), "left vs right: 0", all = FALSE)
})

test_that("few distinct design points and collapsed bandwidths are named in notes", {
  x <- rep(c(1, 2, 4, 8, 12, 16), 10)
  g <- rep(c("low", "high"), each = 30)
  y <- with_seed(10, rnorm(60))
  expect_no_warning(r <- multiscale_test(y, x, g, n_sim = 20, seed = 1, progress = FALSE))
  w <- r$notes
  expect_true(any(grepl("few distinct design points in group high, low", w)))
  expect_true(any(grepl("raised", w)))
})

test_that("the default bandwidths come from a fixed ladder", {
  expect_identical(ns$bandwidth_ladder(0.05), 0.25 * 2^(-9 / 4))
  expect_identical(ns$bandwidth_ladder(0.25 * 2^(-1 / 4)), 0.25 * 2^(-1 / 4))
  # data sets of similar size share their bandwidths
  bw <- vapply(1:5, function(s) {
    d <- with_seed(s, data.frame(x = runif(200), g = rep(1:2, each = 100), y = rnorm(200)))
    multiscale_test(y ~ x | g, data = d, n_sim = 20, seed = 1, progress = FALSE)$bandwidths[1L] /
      diff(range(d$x))
  }, 0)
  expect_identical(length(unique(signif(bw, 12))), 1L)
})

# Repeated measures: 8 subjects per group, each measured at 12 points along
# x with a curve of its own.
subjects_data <- function(seed) with_seed(seed, {
  id <- rep(sprintf("s%02d", 1:16), each = 12)
  x <- runif(192)
  level <- rnorm(16, sd = 0.5)[as.integer(factor(id))]
  data.frame(id = id, g = rep(c("a", "b"), each = 96), x = x,
             y = sin(2 * pi * x) + level + rnorm(192, sd = 0.2))
})

test_that("with subjects, each resample multiplies all residuals of a subject by one weight", {
  d <- subjects_data(11)
  subject <- factor(d$id)
  setup <- ns$bootstrap_setup(d$y, d$x, factor(d$g), subject)
  # one unit per subject, numbered 1 to 16 (by keys of the subjects' data)
  expect_identical(setup$n_units, 16L)
  expect_identical(sort(unique(setup$unit)), 1:16)
  expect_true(all(tapply(setup$unit, subject, function(u) length(unique(u))) == 1L))
  keys <- keys_of(c(10407L, 1:6), 20L)
  weights <- (library_resamples(keys, setup$n_units, setup$unit, setup$centre, setup$scale) -
                setup$centre) / setup$scale
  within <- apply(weights, 2L, function(w) tapply(w, subject, function(v) diff(range(v))))
  expect_lt(max(within), 1e-12)
  expect_gt(min(apply(weights, 2L, function(w) length(unique(signif(w, 10))))), 8L)
  # the subjects are numbered by keys of their data and the rows run in the
  # test's canonical order: the same bits whatever the rows' order
  r <- multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 60, seed = 4, progress = FALSE)
  shuffled <- d[with_seed(12, sample(192)), ]
  again <- multiscale_test(y ~ x | g, data = shuffled, subject = "id", n_sim = 60, seed = 4,
                           progress = FALSE)
  expect_identical(again$null$max_corrected, r$null$max_corrected)
  expect_identical(again$pairs, r$pairs)
  expect_identical(multiscale_test(d$y, d$x, d$g, subject = d$id, n_sim = 60, seed = 4,
                                   progress = FALSE)$pairs, r$pairs)
})

test_that("with subjects, a subject's residuals are corrected by its own block of the hat matrix", {
  d <- subjects_data(21)
  # two subjects alone beyond x = 0.85: the pilot follows them jointly there
  d$x[d$id %in% c("s01", "s09")] <- 0.85 + 0.15 * d$x[d$id %in% c("s01", "s09")]
  d$x[!d$id %in% c("s01", "s09")] <- 0.85 * d$x[!d$id %in% c("s01", "s09")]
  subject <- factor(d$id)
  rows <- ns$bootstrap_setup(d$y, d$x, factor(d$g))
  by_subject <- ns$bootstrap_setup(d$y, d$x, factor(d$g), subject)
  expect_identical(by_subject$centre, rows$centre)
  # the hat matrix written out from the direct fit of unit responses
  H <- vapply(seq_along(d$x), function(j) direct_fit(d$x, replace(numeric(192), j, 1), d$x, 0.1),
              numeric(192))
  e <- d$y - rows$centre
  for (s in c("s01", "s05")) {
    own <- which(d$id == s)
    ev <- eigen(diag(12) - (H[own, own] + t(H[own, own])) / 2, symmetric = TRUE)
    expect_equal(by_subject$scale[own],
                 drop(ev$vectors %*% (crossprod(ev$vectors, e[own]) / sqrt(pmax(ev$values, 0.05)))),
                 tolerance = 1e-8)
  }
  # the subjects alone at the end are enlarged more than the rows' rule says
  ratio <- tapply(by_subject$scale^2, subject, sum) / tapply(rows$scale^2, subject, sum)
  expect_gt(min(ratio[c("s01", "s09")]), max(ratio[c("s05", "s12")]))
  # subjects of one observation each: the rows' rule, bit for bit
  expect_identical(ns$bootstrap_setup(d$y, d$x, factor(d$g), factor(seq_along(d$y)))$scale,
                   rows$scale)
})

test_that("with subjects, a window needs observations of three subjects of each group", {
  d <- subjects_data(13)
  # beyond x = 0.6 only two subjects of group a are measured
  keep <- d$g == "b" | d$x <= 0.6 | d$id %in% c("s01", "s02")
  d <- d[keep, ]
  grid01 <- seq(0, 1, by = 0.05)
  bw <- c(0.08, 0.15)
  by_obs <- ns$comparison_mask(d$x, factor(d$g), grid01, bw)
  by_subject <- ns$comparison_mask(d$x, factor(d$g), grid01, bw, subject = factor(d$id))
  expect_true(any(by_obs[grid01 >= 0.75, , 1L]))
  expect_false(any(by_subject[grid01 >= 0.6 + bw[1L], 1L, 1L]))
  expect_false(any(by_subject[grid01 >= 0.6 + bw[2L], 2L, 1L]))
  expect_true(all(by_subject <= by_obs))
  expect_identical(by_subject[grid01 <= 0.4, , 1L], by_obs[grid01 <= 0.4, , 1L])
})

test_that("print, summary, tidy and glance say that the calibration was by subject", {
  d <- subjects_data(14)
  r <- multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 40, seed = 1, progress = FALSE)
  expect_identical(r$subjects, c(a = 8L, b = 8L))
  out <- capture.output(print(r))
  expect_match(out, "by subject \\(id\\): 16 subjects \\(a: 8, b: 8\\)", all = FALSE)
  expect_match(capture.output(summary(r)), "by subject", all = FALSE)
  g <- ns$glance.multiscale_test(r)
  expect_identical(g$calibration, "bootstrap by subject")
  expect_identical(g$subjects, 16L)
  expect_identical(ns$glance.multiscale_test(
    multiscale_test(y ~ x | g, data = d, n_sim = 40, seed = 1, progress = FALSE))$subjects, NA_integer_)
  expect_identical(ns$tidy.multiscale_test(r)$method,
                   "multiscale test with the whole curve, bootstrap by subject calibration (id)")
  expect_identical(ns$tidy.multiscale_test(update(r, look = "local"))$method,
                   "multiscale test, bootstrap by subject calibration (id)")
})

test_that("groups with few subjects are named in a note", {
  d <- subjects_data(16)
  d$id[d$id %in% c("s01", "s02", "s03", "s04")] <- "s01"
  expect_no_warning(r <- multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 20, seed = 1,
                                         progress = FALSE))
  expect_match(r$notes, "few subjects in group a \\(5\\)", all = FALSE)
  # a refused call refuses without the warning
  expect_no_warning(expect_error(multiscale_test(y ~ x | g, data = d, subject = id,
                                                 calibration = "gaussian"), class = "compareCurves_input_error"))
})

test_that("the formula method drops the rows of a missing subject with na.action", {
  d <- subjects_data(15)
  d$id[c(3, 100)] <- NA
  r <- multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 40, seed = 2, progress = FALSE)
  expect_identical(nobs(r), 190L)
  expect_identical(as.integer(r$na_action), c(3L, 100L))
  kept <- d[-c(3, 100), ]
  expect_identical(multiscale_test(kept$y, kept$x, kept$g, subject = kept$id, n_sim = 40, seed = 2,
                                   progress = FALSE)$pairs, r$pairs)
  expect_identical(update(r, n_sim = 40)$pairs, r$pairs)
})
