# Each pair's own bandwidths and positions, designs the test used to refuse
# or misread (noise-free, rescaled, without common data), the warnings that
# name what is wrong, and results that do not depend on the order of rows.

# what a test tells its user: its warnings, then its notes
warnings_of <- function(expr) {
  w <- character()
  value <- withCallingHandlers(expr, warning = function(c) {
    w <<- c(w, conditionMessage(c))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = c(w, value$notes))
}
# identical to the last bit, -0 and NaN payloads included
expect_bitwise <- function(actual, expected)
  expect_true(identical(actual, expected, num.eq = FALSE, single.NA = FALSE))
quiet_test <- function(...) suppressWarnings(multiscale_test(..., progress = FALSE))

# groups of 20, 50, 100, 200 and 400 on one interval
sizes_design <- function() {
  n <- c(20, 50, 100, 200, 400)
  d <- with_seed(31, data.frame(x = runif(sum(n)), g = rep(seq_along(n), n)))
  d$y <- with_seed(32, sin(2 * pi * d$x) + rnorm(nrow(d), sd = 0.5))
  d
}
pair_bandwidths_used <- function(r, p) r$bandwidths[apply(r$positions[, , p], 2L, any)]

test_that("a small group limits its own pairs only: each pair gets the bandwidths of its two groups", {
  d <- sizes_design()
  r <- quiet_test(y ~ x | g, data = d, n_sim = 39, seed = 1, look = "local")
  pairs <- paste(r$pairs$group1, r$pairs$group2)
  for (p in which(r$pairs$group1 >= 3)) {
    alone <- quiet_test(y ~ x | g, data = d[d$g %in% c(r$pairs$group1[p], r$pairs$group2[p]), ],
                        n_sim = 39, seed = 1, range = range(d$x), look = "local")
    expect_length(alone$bandwidths, 8L)
    expect_identical(pair_bandwidths_used(r, p), alone$bandwidths, label = pairs[p])
    used <- r$bandwidths %in% alone$bandwidths
    expect_identical(unname(r$positions[, used, p]), unname(alone$positions[, , 1L]), label = pairs[p])
    # the library's window sums run over the whole sample, so the last bits
    # differ from those of the two groups alone
    expect_equal(r$pairs$statistic[p], alone$pairs$statistic, tolerance = 1e-6, label = pairs[p])
  }
  # the group of 20 gets one bandwidth wide enough for it in each of its pairs
  for (p in which(r$pairs$group1 == 1)) expect_length(pair_bandwidths_used(r, p), 1L)
  # one calibration over all pairs: every p-value from the same maxima
  expect_identical(r$pairs$p_value,
                   vapply(r$pairs$statistic, function(s) (1 + sum(r$null$max_corrected >= s)) / 40, 0))
  # the group of 20 has no residual variance at the smallest bandwidths,
  # which none of its pairs uses; no other pair is touched by it
  expect_true(anyNA(r$data$variances[1L, ]))
  expect_true(all(is.finite(r$pairs$statistic)))
  # nor are the resamples, whose variances the library estimates again
  expect_true(all(is.finite(r$null$max_corrected)))

  # airquality: the months other than June (9 observations) at several bandwidths
  a <- quiet_test(Ozone ~ Temp | Month, data = airquality, n_sim = 39, seed = 1, look = "local")
  for (p in which(a$pairs$comparable & a$pairs$group1 != "6" & a$pairs$group2 != "6"))
    expect_gt(length(pair_bandwidths_used(a, p)), 1L)
})

test_that("pairs without common data are not comparable, and a data set without any gets a result", {
  x <- c(seq(0, 0.4, length.out = 30), seq(0.6, 1, length.out = 30), seq(0, 1, length.out = 30))
  g <- rep(c("low", "high", "all"), each = 30)
  y <- with_seed(33, rnorm(90))
  got <- warnings_of(multiscale_test(y, x, g, n_sim = 39, seed = 1, progress = FALSE))
  r <- got$value
  expect_true(any(grepl("not comparable by either look: high vs low (their designs do not overlap)",
                        got$warnings, fixed = TRUE)))
  expect_identical(r$pairs$comparable, c(TRUE, TRUE, FALSE))
  expect_true(is.na(r$pairs$p_value[3L]) && !r$pairs$differ[3L])
  # two groups only, apart: a result, every pair not comparable
  got <- warnings_of(multiscale_test(y[1:60], x[1:60], g[1:60], n_sim = 39, seed = 1,
                                     progress = FALSE))
  expect_false(got$value$pairs$comparable)
  expect_identical(got$value$critical_value, NA_real_)
  expect_output(print(got$value), "No pair is comparable")
  # eight groups on disjoint stretches: the warning names five of the 28
  # pairs and the count
  many <- warnings_of(multiscale_test(rep(y[1:60], 4), rep(seq(0, 1, length.out = 60), 4) + rep(0:7, each = 30),
                                      rep(letters[1:8], each = 30), n_sim = 39, seed = 1, progress = FALSE))
  expect_match(many$warnings, "not comparable by either look: ([^;]+; ){5}\\.\\.\\. \\(28 in all\\)$",
               all = FALSE)
  # a group of 3 (even collinear) points: its pairs are not comparable, for a reason
  x3 <- c(0.2, 0.5, 0.8, x[61:90], x[61:90])
  g3 <- rep(c("three", "a", "b"), c(3, 30, 30))
  y3 <- c(1, 2, 3, with_seed(34, rnorm(60)))
  got <- warnings_of(multiscale_test(y3, x3, g3, n_sim = 39, seed = 1, progress = FALSE,
                                     look = "local"))
  expect_identical(got$value$pairs$comparable, c(TRUE, FALSE, FALSE))
  expect_true(any(grepl("group three has 3 observations, a window needs 5", got$warnings)))
  # its 3 distinct points are enough for the whole-curve look, which decides
  got <- warnings_of(multiscale_test(y3, x3, g3, n_sim = 39, seed = 1, progress = FALSE,
                                     look = "both"))
  expect_identical(got$value$pairs$comparable, c(TRUE, TRUE, TRUE))
  expect_true(any(grepl("the whole-curve look alone decides: a vs three \\(group three has 3 observations, a window needs 5\\)",
                        got$warnings)))
  # two distinct points are not
  got <- warnings_of(multiscale_test(y3, replace(x3, 3L, 0.5), g3, n_sim = 39, seed = 1,
                                     progress = FALSE, look = "both"))
  expect_identical(got$value$pairs$comparable, c(TRUE, FALSE, FALSE))
  # print shows a pair that is not comparable beside p-values at their smallest
  p <- c(NA, 1 / 40, 0.5)
  expect_identical(compareCurves:::format_p(p, 39), c("-", "<= 0.025", "0.500"))
})

test_that("noise-free and rescaled responses give sensible answers", {
  x <- seq(0, 1, length.out = 60)
  g <- rep(c("a", "b"), 30)                # different design points
  for (y in list(x, 3 + 0 * x, 0 * x, 1e6 + x)) {
    r <- multiscale_test(y, x, g, n_sim = 39, seed = 1, progress = FALSE)
    expect_false(r$pairs$differ)
    expect_gt(r$pairs$p_value, 0.5)
  }
  # a real difference without noise is found
  r <- multiscale_test(x + 0.5 * (g == "b") * (x > 0.5), x, g, n_sim = 39, seed = 1, progress = FALSE)
  expect_true(r$pairs$differ)
  # a group on an exact line beside noisy ones
  d <- sizes_design()[1:300, ]
  d$y[d$g == 2] <- d$x[d$g == 2]
  r <- quiet_test(y ~ x | g, data = d, n_sim = 39, seed = 1)
  expect_true(all(is.finite(r$pairs$statistic)))

  # scale: powers of two give the same bits, any factor the same result
  # (without overflow or underflow)
  d <- sizes_design()
  r <- quiet_test(d$y, d$x, d$g, n_sim = 39, seed = 1)
  # (the effect sizes are on the response's scale)
  on_scale <- function(p, f) {
    for (v in intersect(c("effect", "effect_lower", "effect_upper"), names(p))) p[[v]] <- p[[v]] / f
    p
  }
  expect_identical(on_scale(quiet_test(d$y * 2^600, d$x, d$g, n_sim = 39, seed = 1)$pairs, 2^600),
                   r$pairs)
  for (f in c(1e200, 1e-200)) {
    s <- quiet_test(d$y * f, d$x, d$g, n_sim = 39, seed = 1)
    expect_equal(on_scale(s$pairs, f), r$pairs, tolerance = 1e-12)
    # the resamples' noise and running sums round differently for other factors
    expect_equal(s$critical_value, r$critical_value, tolerance = 1e-9)
    ci <- confint(s)
    expect_equal(ci$difference / f, confint(r)$difference, tolerance = 1e-9)
  }
})

test_that("warnings name what is wrong, and only then", {
  # random halves of one sample overlap
  for (s in 1:3) {
    half <- with_seed(s, sample(rep(1:2, 75)))
    got <- warnings_of(multiscale_test(Sepal.Width ~ Sepal.Length | half, data = cbind(iris, half = half),
                                       n_sim = 39, seed = 1, progress = FALSE))
    expect_false(any(grepl("overlap", got$warnings)))
  }
  # designs that overlap on a fifth of the range
  x <- c(seq(0, 0.6, length.out = 60), seq(0.4, 1, length.out = 60))
  got <- warnings_of(multiscale_test(with_seed(35, rnorm(120)), x, rep(1:2, each = 60), n_sim = 39,
                                     seed = 1, progress = FALSE))
  expect_match(got$warnings, "barely overlap .*1 vs 2", all = FALSE)
  # CO2: the gap at the top of both groups' designs raises the bandwidth
  got <- warnings_of(multiscale_test(uptake ~ conc | Type, data = CO2, n_sim = 39, seed = 1,
                                     progress = FALSE))
  expect_match(got$warnings, "raised .*Quebec vs Mississippi to a single bandwidth, 341 \\(gaps of 325 in groups Quebec and Mississippi\\)",
               all = FALSE)
  expect_false(any(grepl("is small", got$warnings)))
  expect_match(got$warnings, "few distinct design points in group Quebec, Mississippi", all = FALSE)
  # Orange: seven ages per tree, every window of its one wide bandwidth holds
  # at least three of them
  got <- warnings_of(multiscale_test(circumference ~ age | Tree, data = Orange, n_sim = 39, seed = 1,
                                     progress = FALSE))
  expect_false(any(grepl("few distinct", got$warnings)))
  # the small month of airquality is named with its size, and limits its own pairs
  got <- warnings_of(multiscale_test(Ozone ~ Temp | Month, data = airquality, n_sim = 39, seed = 1,
                                     progress = FALSE))
  expect_match(got$warnings, "single bandwidth.*5 vs 6, 6 vs 7, 6 vs 8, 6 vs 9 at 22.2 \\(group 6: 9 observations\\)",
               all = FALSE)
  # an empty data set
  expect_error(multiscale_test(y ~ x | g, data = data.frame(y = numeric(), x = numeric(), g = character())),
               "`y` holds no observations", class = "compareCurves_input_error")
})

test_that("observations tied in x are not put in the order of their responses", {
  # the bootstrap's pseudo-residuals take differences of neighbours in the
  # canonical order: with tied responses sorted they would nearly vanish
  x <- rep(seq(0, 1, length.out = 6), 40)
  g <- factor(rep(1:2, each = 120))
  y <- with_seed(41, rnorm(240))
  o <- compareCurves:::canonical_order(y, x, g)
  noise <- compareCurves:::bootstrap_setup(y[o], x[o], g[o])$scale
  expect_gt(mean(noise^2), 0.7)
})

test_that("the order of the rows does not change a bit of the result", {
  d <- sizes_design()[c(1:70, 171:370), ]
  d$y[d$g == 2] <- round(d$y[d$g == 2], 1)      # ties in y and in x
  d$x[d$g == 4] <- round(d$x[d$g == 4], 1)
  for (calibration in c("bootstrap", "gaussian")) {
    r <- quiet_test(y ~ x | g, data = d, n_sim = 39, seed = 1, calibration = calibration)
    for (s in 1:3) {
      o <- with_seed(s, sample(nrow(d)))
      p <- quiet_test(y ~ x | g, data = d[o, ], n_sim = 39, seed = 1, calibration = calibration)
      for (part in c("pairs", "statistic", "critical_value", "null", "positions", "bandwidths"))
        expect_bitwise(p[[part]], r[[part]])
      expect_bitwise(confint(p), confint(r))
      expect_bitwise(regions(p), regions(r))
      expect_bitwise(position_stats(p), position_stats(r))
      # the data as the user gave them
      expect_identical(p$data$y, d$y[o])
    }
  }
})
