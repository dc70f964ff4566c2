# The whole-curve look beside the local windows (look = "both", asked
# for) and the local look alone (look = "local", the default, the test as it was).

test_that("look = \"local\" gives the results saved from the test before the whole-curve look, bit for bit", {
  source(test_path("fixtures", "make-local-look.R"), local = TRUE)
  saved <- readRDS(test_path("fixtures", "local-look.rds"))
  cases <- local_look_cases()
  expect_identical(names(saved), names(cases))
  for (name in names(cases)) {
    r <- suppressWarnings(do.call(multiscale_test, c(cases[[name]], look = "local",
                                                     progress = FALSE)))
    expect_identical(local_look_keep(r), saved[[name]], label = name)
  }
})

# Three groups: b shifted by a third of the noise's sd everywhere, c equal
# to a; 99 resamples.
whole_fixture <- function() {
  with_seed(11, {
    g <- rep(c("a", "b", "c"), each = 40)
    x <- runif(120)
    y <- sin(2 * pi * x) + 0.35 * (g == "b") + rnorm(120, sd = 0.3)
    data.frame(y = y, x = x, g = g)
  })
}

test_that("the combined p-values, decisions, looks and effect intervals follow the rule, computed plainly from the components", {
  d <- whole_fixture()
  r <- multiscale_test(y ~ x | g, look = "both", data = d, n_sim = 99, seed = 5, progress = FALSE)
  ns <- asNamespace("compareCurves")
  rule <- ns$whole_curve_rule
  s <- ns$test_steps(d$y, d$x, d$g, n_sim = 99, seed = 5, progress = FALSE)
  B <- 99L
  # the resamples' keys as the test draws them, block by block
  setup <- ns$bootstrap_setup(s$ys, s$x01, s$group)
  streams <- ns$block_streams(5L, 4L)
  keys <- with_seed(1, unlist(lapply(1:4, function(b)
    ns$block_keys(streams[[b]], min(25L, B - 25L * (b - 1L))))))
  # the components from the two routines called on their own: bootstrap_stat
  # for the multiscale statistic, global_stat for the whole curves
  stat <- ns$engine_resamples(s$engine, keys, setup)
  settings <- ns$whole_curve_settings()
  args <- list(s$engine$x, s$engine$sizes, s$grid01, l2_bw01 = settings$l2_bw01,
               effect_bw01 = settings$effect_bw01, components = settings$components,
               floor = s$engine$floor)
  o <- s$engine$order
  star <- do.call(ns$global_statistics, c(args, list(setup = setup, keys = keys, o = o)))
  data <- do.call(ns$global_statistics,
                  c(args, list(y = matrix(if (is.null(o)) s$ys else s$ys[o]))))
  l2 <- match("l2_0.1", settings$l2_names)
  values <- rbind(multiscale = r$pairs$statistic, line = data$pair_wald[, 1L],
                  l2_0.1 = data$pair_l2[, l2, 1L])
  resampled <- list(multiscale = stat, line = star$pair_wald, l2_0.1 = star$pair_l2[, l2, ])
  expect_identical(rownames(values), names(rule))
  # the rule: each component's family-wise p-value against its maxima over
  # pairs; every resample's by its rank among the others; the smallest
  # weighted p-value, calibrated on the resamples' smallest
  maxima <- t(sapply(resampled, function(m) apply(m, 2L, max)))
  p <- q_star <- NULL
  p <- sapply(seq_len(3L), function(pair) sapply(names(rule), function(c)
    (1 + sum(maxima[c, ] >= values[c, pair])) / (B + 1)))
  p_star <- t(sapply(names(rule), function(c) sapply(seq_len(B), function(b)
    (1 + sum(maxima[c, -b] >= maxima[c, b])) / B)))
  q <- apply(p / rule, 2L, min)
  q_star <- apply(p_star / rule, 2L, min)
  combined <- sapply(q, function(v) (1 + sum(q_star <= v)) / (B + 1))
  expect_identical(r$pairs$p_value, combined)
  expect_identical(r$pairs$differ, combined <= 0.05)
  expect_identical(r$pairs$p_local, p["multiscale", ])
  expect_identical(r$pairs$differ, c(TRUE, FALSE, TRUE))
  # a look found the difference when its components alone, weighted as in
  # the rule, would have made the pair differ
  alone <- function(cs) sapply(seq_len(3L), function(pair)
    (1 + sum(q_star <= min(p[cs, pair] / rule[cs]))) / (B + 1) <= 0.05)
  local <- alone("multiscale")
  whole <- alone(c("line", "l2_0.1"))
  expect_identical(r$pairs$look, ifelse(!r$pairs$differ, "-", ifelse(local & whole, "both",
                                                              ifelse(local, "local", "whole curve"))))
  # effect: the average difference on the response's scale, +/- the 95th of
  # the 99 resamples' |average difference|
  half <- apply(abs(star$effect), 1L, function(e) sort(e)[95L])
  expect_identical(r$pairs$effect, data$effect[, 1L] * s$scale)
  expect_identical(r$pairs$effect_lower, (data$effect[, 1L] - half) * s$scale)
  expect_identical(r$pairs$effect_upper, (data$effect[, 1L] + half) * s$scale)
  # the shift of b, 0.35, lies in both its pairs' intervals, and 0 in a vs c's
  expect_true(r$pairs$effect_lower[1L] < -0.35 && -0.35 < r$pairs$effect_upper[1L])
  expect_true(r$pairs$effect_lower[3L] < 0.35 && 0.35 < r$pairs$effect_upper[3L])
  expect_true(r$pairs$effect_lower[2L] < 0 && 0 < r$pairs$effect_upper[2L])
  # the multiscale component's bits are those of the local look
  l <- multiscale_test(y ~ x | g, data = d, n_sim = 99, seed = 5, progress = FALSE, look = "local")
  expect_identical(r$pairs$p_local, l$pairs$p_value)
  expect_identical(r$critical_value, l$critical_value)
  expect_identical(r$null$max_corrected, l$null$max_corrected)
})

test_that("a design too coarse for any window gets a decision from the whole curve, and a note says so", {
  expect_no_warning(r <- multiscale_test(mpg ~ hp | am, look = "both", data = mtcars, n_sim = 199, seed = 1,
                                         progress = FALSE))
  expect_true(any(grepl("whole-curve look alone decides: 0 vs 1 .*local fits are unsteady there",
                        r$notes)))
  expect_false(any(grepl("not comparable", r$notes)))
  expect_identical(r$pairs$positions, 0L)
  expect_true(r$pairs$comparable)
  expect_false(is.na(r$pairs$p_value))
  expect_true(is.na(r$pairs$p_local))
  expect_identical(r$pairs$p_value, r$pairs$p_whole)
  expect_true(is.na(r$critical_value))
  expect_output(print(r), "whole-curve look decided alone")
  # the local look alone: not comparable, as before
  l <- suppressWarnings(multiscale_test(mpg ~ hp | am, data = mtcars, n_sim = 199, seed = 1,
                                        progress = FALSE, look = "local"))
  expect_false(l$pairs$comparable)
  expect_output(print(l), "nothing was calibrated")
})

test_that("a pair the whole curve declares different is a region over the common range, with its sign and effect", {
  # five time points, 8 subjects a group, group b higher by 1 everywhere
  d <- with_seed(2, {
    g <- rep(c("a", "b"), each = 40)
    id <- paste0(g, rep(1:8, each = 5))
    x <- rep(1:5, 16)
    y <- 0.5 * x + (g == "b") + rnorm(80, sd = 0.5) + rep(rnorm(16, sd = 0.3), each = 5)
    data.frame(y, x, g, id)
  })
  r <- suppressWarnings(multiscale_test(y ~ x | g, look = "both", data = d, subject = id, n_sim = 199, seed = 3,
                                        progress = FALSE))
  expect_true(r$pairs$differ)
  expect_true(r$pairs$look %in% c("whole curve", "both"))
  reg <- regions(r)
  whole <- reg[reg$look == "whole curve", ]
  expect_identical(nrow(whole), 1L)
  expect_identical(c(whole$from, whole$to), c(1, 5))
  expect_identical(whole$higher, "b")
  expect_true(is.na(whole$normalised))
  expect_true(r$pairs$effect_lower < -1 + 0.5 && r$pairs$effect_upper > -1 - 0.5 &&
                r$pairs$effect_upper < 0)
  td <- generics::tidy(r)
  expect_identical(td$estimate, r$pairs$effect)
  expect_identical(td$look, r$pairs$look)
  expect_identical(generics::glance(r)$look, "both")
  expect_output(print(summary(r)), "average difference group1 -\\s+group2")
})

test_that("bad values of look are refused, and the Gaussian field takes the local look only", {
  d <- whole_fixture()
  bad <- list(list("global", "`look` must be one of \"both\" or \"local\""),
              list(NA_character_, "`look` must be one of"),
              list(c("both", "local"), "`look` must be one of"),
              list(1, "`look` must be one of"))
  for (b in bad)
    expect_error(multiscale_test(y ~ x | g, data = d, look = b[[1L]]), b[[2L]],
                 class = "compareCurves_input_error")
  expect_error(multiscale_test(y ~ x | g, data = d, calibration = "gaussian", look = "both"),
               "`look` \"both\" needs the bootstrap.*look = \"local\"",
               class = "compareCurves_input_error")
  null <- simulate_null(grid = default_grid(), bandwidths = c(0.1, 0.2), n_groups = 3,
                        n_sim = 20, seed = 1, progress = FALSE)
  expect_error(multiscale_test(y ~ x | g, data = d, null = null, look = "both"),
               "a simulated `null` is Gaussian", class = "compareCurves_input_error")
  # not given, the look is both but with the Gaussian field
  expect_identical(multiscale_test(y ~ x | g, data = d, n_sim = 19, seed = 1, progress = FALSE)$look,
                   "both")
  r <- multiscale_test(y ~ x | g, data = d, calibration = "gaussian", n_sim = 50, seed = 1,
                       progress = FALSE)
  expect_identical(r$look, "local")
  expect_null(r$whole)
  expect_identical(multiscale_test(y ~ x | g, data = d, look = "loc", n_sim = 19, seed = 1,
                                   progress = FALSE)$look, "local")
})

test_that("with both looks, regions and bands mark the positions at the local windows' critical value within the combination", {
  d <- with_seed(7, {
    x <- runif(150)
    g <- rep(c("a", "b", "c"), each = 50)
    data.frame(x = x, g = g, y = sin(2 * pi * x) + 1.2 * (g == "c") * (abs(x - 0.5) < 0.15) +
                 rnorm(150, sd = 0.3))
  })
  r <- multiscale_test(y ~ x | g, look = "both", data = d, n_sim = 199, seed = 2, progress = FALSE)
  crit <- r$whole$local_critical
  # above the local look's own critical value: the multiscale component
  # takes only its weight of the level
  expect_gt(crit, r$critical_value)
  fires <- r$pairs$statistic > crit
  expect_identical(fires, r$whole$fires["multiscale", ])
  expect_true(all(fires[r$pairs$look %in% c("local", "both")]))
  expect_false(any(fires[r$pairs$look %in% c("-", "whole curve")]))
  s <- position_stats(r)
  hit <- sweep(s, 2L, r$corrections) > crit
  hit[is.na(hit)] <- FALSE
  reg <- regions(r, combine = TRUE)
  local <- reg[reg$look == "local", ]
  for (p in seq_len(nrow(r$pairs))) {
    rr <- local[local$group1 == r$pairs$group1[p] & local$group2 == r$pairs$group2[p], ]
    expect_identical(sum(rr$points), sum(apply(hit[, , p], 1L, any)))
  }
  band <- confint(r)
  expect_identical(attr(band, "critical_value"), crit)
  expect_identical(band$differ, band$lower > 0 | band$upper < 0)
})

test_that("a pair that differs as whole curves without any local window is plotted without a map, and named", {
  d <- with_seed(1, {
    g <- rep(c("a", "b"), each = 80)
    x <- runif(160)
    x <- ifelse(g == "a", 0.55 * x, 0.45 + 0.55 * x)
    data.frame(g = g, x = x, y = sin(2 * pi * x) + 0.8 * (g == "b") * exp(-((x - 0.5) / 0.1)^2) +
                 rnorm(160, sd = 0.3))
  })
  r <- suppressWarnings(multiscale_test(y ~ x | g, look = "both", data = d, n_sim = 99, seed = 1, progress = FALSE))
  expect_identical(r$pairs$positions, 0L)
  expect_true(r$pairs$differ)
  expect_identical(r$pairs$look, "whole curve")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_no_error(plot(r))
  expect_no_error(plot(r, pairs = "a vs b", bands = TRUE))
  reg <- regions(r)
  expect_identical(reg$look, "whole curve")
  expect_identical(c(reg$from, reg$to), c(max(d$x[d$g == "a"]), min(d$x[d$g == "b"]))[2:1])
})

test_that("both looks give the same bits when the library calls are cut into pieces of bandwidths and columns", {
  d <- whole_fixture()
  whole <- multiscale_test(y ~ x | g, look = "both", data = d, n_sim = 59, seed = 8, progress = FALSE)
  withr::local_options(compareCurves.call_seconds = 1e-4)
  s <- compareCurves:::test_steps(d$y, d$x, d$g, n_sim = 59, seed = 8, progress = FALSE)
  expect_gt(length(s$engine$resample_plan$bandwidths), 1L)
  expect_lt(s$engine$resample_plan$columns, 25L)
  cut <- multiscale_test(y ~ x | g, look = "both", data = d, n_sim = 59, seed = 8, progress = FALSE)
  expect_identical(cut$pairs, whole$pairs)
  expect_identical(cut$whole, whole$whole)
  expect_identical(cut$null$max_corrected, whole$null$max_corrected)
})
