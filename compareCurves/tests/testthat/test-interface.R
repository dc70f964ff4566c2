# What a user of a modelling function relies on: named options, subset and
# na.action, update(), the methods, regions, bands and the plot. Small
# fixtures with few draws keep each call fast.

# Three groups on [0, 1]; group "c" is raised by `shift` on the middle third.
shifted <- function(n = 40, shift = 1.5, seed = 7) {
  old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (is.null(old)) rm(".Random.seed", envir = globalenv())
          else assign(".Random.seed", old, envir = globalenv()))
  set.seed(seed)
  x <- (rep(seq_len(n), 3) - runif(3 * n)) / n     # one point in each n-th of [0, 1]
  g <- rep(c("a", "b", "c"), each = n)
  y <- sin(2 * pi * x) + shift * (g == "c") * (abs(x - 0.5) < 1 / 6) + rnorm(3 * n, sd = 0.2)
  data.frame(y = y, x = x, g = g)
}
withr_width <- function(width, expr) {
  old <- options(width = width)
  on.exit(options(old))
  expr
}

grid <- seq(0.05, 0.95, by = 0.05)
bw <- c(0.1, 0.2)
fit <- function(d = shifted(), ...)
  multiscale_test(y ~ x | g, data = d, grid = grid, bandwidths = bw, n_sim = 100, seed = 3, ...)

test_that("the options are named in the generic and in both methods, with the same defaults", {
  generic <- formals(multiscale_test)
  by_formula <- formals(compareCurves:::multiscale_test.formula)
  by_default <- formals(compareCurves:::multiscale_test.default)
  options <- setdiff(names(generic), c("y", "..."))
  expect_true(all(c("grid", "bandwidths", "alpha", "calibration", "n_sim", "seed", "workers",
                    "progress") %in% options))
  expect_identical(by_formula[options], generic[options])
  expect_identical(by_default[options], generic[options])
  expect_identical(names(by_formula)[1:4], c("formula", "data", "subset", "na.action"))
  expect_identical(names(by_default)[1:3], c("y", "x", "group"))
  # the defaults are the table's, the one place they are written
  table <- compareCurves:::test_option_defaults
  expect_identical(options, names(table))
  expect_identical(lapply(generic[options], eval), table)
  expect_identical(formals(compareCurves:::test_steps)[options], generic[options])
  # simulate_null shares the table's defaults and the Gaussian calibration's draws
  shared <- c("seed", "workers", "cluster", "progress")
  expect_identical(formals(simulate_null)[shared], generic[shared])
  expect_identical(formals(simulate_null)$n_sim, compareCurves:::default_n_sim[["gaussian"]])
})

test_that("the steps of a test, run one by one, give the test's result bit for bit", {
  d <- shifted()
  ns <- asNamespace("compareCurves")
  cases <- list(list(), list(calibration = "gaussian", n_sim = 60),
                list(bandwidths = c(0.3, 0.1), corrections = c(1, 2), alpha = 0.1),
                list(subject = rep(seq_len(24), each = 5), n_sim = 40))
  for (k in cases) {
    whole <- do.call(multiscale_test, c(list(d$y, d$x, d$g, seed = 4, progress = FALSE), k))
    steps <- do.call(ns$test_steps, c(list(d$y, d$x, d$g, seed = 4, progress = FALSE), k))
    expect_identical(steps$x01, whole$data$x01[order(as.integer(whole$data$group), whole$data$x)])
    expect_identical(steps$bw01, whole$null$bandwidths)
    by_steps <- ns$run_steps(steps)
    # (the notes the set-up gives are the test's; the steps show them as messages)
    for (part in setdiff(names(whole), c("labels", "call", "notes")))
      expect_identical(by_steps[[part]], whole[[part]], label = paste(part, deparse(k)))
  }
  expect_error(ns$test_steps(d$y, d$x, d$g, alpha = 2), "`alpha` must be a single number",
               class = "compareCurves_input_error")
})

test_that("formula and default methods agree; update() re-evaluates the recorded call", {
  d <- shifted()
  r <- fit(d)
  direct <- multiscale_test(d$y, d$x, d$g, grid = grid, bandwidths = bw, n_sim = 100, seed = 3)
  expect_identical(direct$pairs, r$pairs)
  expect_identical(r$call[[1L]], quote(multiscale_test))
  expect_identical(names(r$call)[2L], "formula")
  lower <- update(r, alpha = 0.2)
  expect_identical(lower$alpha, 0.2)
  expect_identical(lower$pairs$statistic, r$pairs$statistic)
  expect_identical(update(direct, alpha = 0.2)$critical_value, lower$critical_value)
  expect_identical(deparse(formula(r)), "y ~ x | g")
  # a changed formula, through update.formula
  shifted_up <- update(r, I(y + 1) ~ .)
  expect_identical(shifted_up$labels[["y"]], "I(y + 1)")
  expect_equal(shifted_up$pairs$statistic, r$pairs$statistic, tolerance = 1e-8)
})

test_that("a design of dates, date-times or durations is taken as the numbers it counts", {
  d <- shifted()
  days <- 400 * d$x
  by_number <- multiscale_test(d$y, days, d$g, grid = 400 * grid, bandwidths = c(40, 80), n_sim = 100, seed = 3)
  at <- function(v) structure(v, class = "Date")
  cases <- list(
    # grid and range as dates, bandwidths as durations in weeks
    dates = list(x = at(days), grid = at(400 * grid), range = at(range(days)),
                 bandwidths = as.difftime(c(40, 80) / 7, units = "weeks")),
    times = list(x = .POSIXct(86400 * days, tz = "UTC"), grid = .POSIXct(86400 * 400 * grid, tz = "UTC"),
                 bandwidths = as.difftime(c(40, 80) * 24, units = "hours")),
    durations = list(x = as.difftime(days, units = "days"), grid = as.difftime(400 * grid, units = "days"),
                     bandwidths = as.difftime(c(40, 80), units = "days")))
  for (name in names(cases)) {
    k <- cases[[name]]
    r <- do.call(multiscale_test, c(list(d$y, k$x, d$g, n_sim = 100, seed = 3), k[-1L]))
    unit <- if (name == "times") 86400 else 1
    expect_identical(r$pairs$p_value, by_number$pairs$p_value, info = name)
    expect_equal(r$pairs$statistic, by_number$pairs$statistic, tolerance = 1e-12, info = name)
    expect_equal(r$grid, by_number$grid * unit, info = name)
  }
  # the formula method sees the dates in the data frame
  dated <- transform(d, x = at(days))
  expect_identical(multiscale_test(y ~ x | g, data = dated, grid = 400 * grid, bandwidths = c(40, 80),
                                   n_sim = 100, seed = 3)$pairs, by_number$pairs)
  expect_error(multiscale_test(y ~ x | g, data = dated, grid = .POSIXct(0, tz = "UTC")),
               "`grid` is a POSIXct, but the design is a Date: give both as the same kind",
               class = "compareCurves_input_error")
})

test_that("subset and na.action work as in lm, and the dropped rows are reported", {
  d <- shifted()
  d$y[c(3, 50)] <- NA
  d$x[90] <- NA
  r <- fit(d)
  clean <- fit(d[-c(3, 50, 90), ])
  expect_identical(r$pairs, clean$pairs)
  expect_identical(unname(c(r$na_action)), c(3L, 50L, 90L))
  expect_s3_class(r$na_action, "omit")
  expect_identical(nobs(r), 117L)
  expect_match(capture.output(print(r)), "3 observations deleted due to missingness", all = FALSE)
  expect_identical(fit(d, na.action = na.exclude)$pairs, r$pairs)
  expect_identical(fit(d, na.action = "na.omit")$pairs, r$pairs)

  # subset evaluated in the data; the levels it leaves out are gone
  two <- fit(d, subset = g != "b")
  expect_identical(names(two$sizes), c("a", "c"))
  expect_identical(two$pairs$statistic, fit(d[d$g != "b", ])$pairs$statistic)
  expect_identical(update(r, subset = g != "b")$pairs, two$pairs)
})

test_that("as.data.frame, nobs, tidy and glance", {
  r <- fit()
  df <- as.data.frame(r)
  expect_identical(nrow(df), 3L)
  expect_identical(df[names(r$pairs)], r$pairs)
  expect_identical(df$critical_value, rep(r$critical_value, 3))
  expect_identical(nobs(r), 120L)
  skip_if_not_installed("generics")
  td <- generics::tidy(r)
  expect_identical(td$p.value, r$pairs$p_value)
  expect_identical(td$statistic, r$pairs$statistic)
  gl <- generics::glance(r)
  expect_identical(nrow(gl), 1L)
  # all curves equal: the largest statistic against the same maxima
  expect_identical(gl$p.value, (1 + sum(r$null$max_corrected >= max(r$pairs$statistic))) /
                                 (r$n_sim + 1))
  expect_output(print(r), sprintf("All curves equal: p-value %s", compareCurves:::format_p(gl$p.value, r$n_sim)),
                fixed = TRUE)
  expect_identical(gl$pairs_differ, sum(r$pairs$differ))
  expect_identical(gl$nobs, 120L)
})

test_that("position_stats carries the bits of multiscale_stat at each position", {
  d <- shifted()
  d$x[d$g == "a"] <- 0.2 + 0.6 * d$x[d$g == "a"]      # group a only on [0.2, 0.8]
  r <- suppressWarnings(fit(d))
  s <- position_stats(r)
  expect_identical(dim(s), c(length(grid), length(bw), 3L))
  d <- r$data
  sc <- compareCurves:::unit_scales(r)
  compared <- unname(r$positions)
  expect_true(any(compared) && !all(compared))
  expect_true(all(is.na(s[!compared])))
  # at every position, where a pair is compared: the bits of a call of
  # multiscale_stat with that grid point, that bandwidth and no correction
  for (m in seq_along(grid)) for (i in seq_along(bw)) {
    one <- multiscale_stat(d$y, d$x01, d$group, sc$grid[m], sc$bandwidths[i], 0)
    keep <- compared[m, i, ]
    expect_identical(unname(s[m, i, keep]), one[lower.tri(one)][keep])
  }
  # less the corrections, their largest value is each pair's statistic
  expect_identical(apply(sweep(s, 2L, r$corrections), 3L, max, na.rm = TRUE), r$pairs$statistic,
                   ignore_attr = TRUE)
})

test_that("regions: maximal runs where a pair differs, with the group that is higher", {
  r <- fit(look = "local")
  reg <- regions(r)
  expect_named(reg, c("group1", "group2", "from", "to", "higher", "normalised", "bandwidth", "points",
                      "look"))
  expect_true(all(reg$look == "local"))
  # only the pairs with c differ, c is higher, inside the raised middle third
  expect_true(all(reg$group2 == "c" & reg$higher == "c"))
  expect_true(all(reg$from >= 1 / 3 - 0.1 & reg$to <= 2 / 3 + 0.1))
  expect_true(all(reg$normalised < 0))      # group1 minus group2 is negative

  # every significant position lies in exactly one region of its bandwidth
  s <- position_stats(r)
  hit <- sweep(s, 2L, r$corrections) > r$critical_value
  hit[is.na(hit)] <- FALSE
  dimnames(hit) <- NULL
  for (p in 1:3) for (i in seq_along(bw)) {
    rr <- reg[reg$group1 == r$pairs$group1[p] & reg$group2 == r$pairs$group2[p] & reg$bandwidth == bw[i], ]
    covered <- vapply(r$grid, function(t) sum(t >= rr$from & t <= rr$to), 0)
    expect_identical(covered > 0, hit[, i, p])
    expect_identical(sum(rr$points), sum(hit[, i, p]))
    if (nrow(rr)) expect_identical(abs(rr$normalised), vapply(seq_len(nrow(rr)), function(q)
      max(s[r$grid >= rr$from[q] & r$grid <= rr$to[q], i, p]), 0))
  }
  # across bandwidths: the union, with the bandwidths involved
  all_bw <- regions(r, combine = TRUE, pairs = "a vs c")
  expect_true(all(all_bw$smallest <= all_bw$largest))
  expect_identical(sum(all_bw$points), sum(apply(hit[, , 2L], 1L, any)))
  expect_identical(regions(r, pairs = "c vs a"), regions(r, pairs = 2))
  expect_identical(nrow(regions(fit(shifted(shift = 0), look = "local"))), 0L)
})

test_that("confint: the band excludes 0 exactly where the test declares a difference", {
  r <- fit(look = "local")
  band <- confint(r)
  expect_identical(attr(band, "critical_value"), r$critical_value)
  expect_identical(band$differ, band$lower > 0 | band$upper < 0)
  expect_true(all(band$lower <= band$difference & band$difference <= band$upper))
  s <- position_stats(r)
  expected <- sweep(s, 2L, r$corrections) > r$critical_value
  got <- tapply(band$differ, list(match(band$x, r$grid), match(band$bandwidth, bw),
                                  paste(band$group1, band$group2)), any)
  expect_identical(unname(got[, , c("a b", "a c", "b c")] ), unname(expected))
  # a pair differs exactly when its band leaves 0 somewhere
  expect_identical(vapply(1:3, function(p) any(band$differ[band$group1 == r$pairs$group1[p] &
                                                               band$group2 == r$pairs$group2[p]]), NA),
                   r$pairs$differ)
  # a critical value equal to a position's own value: that position does not
  # differ (the rule is strict), and its band touches 0 exactly
  at <- which.max(sweep(s, 2L, r$corrections)[, , 2L])
  edge <- r
  edge$critical_value <- (sweep(s, 2L, r$corrections)[, , 2L])[at]
  touch <- confint(edge, parm = "a vs c")
  row <- which(match(touch$x, r$grid) + length(grid) * (match(touch$bandwidth, bw) - 1L) == at)
  expect_false(touch$differ[row])
  expect_identical(min(abs(c(touch$lower[row], touch$upper[row]))), 0)
  expect_identical(touch$differ, touch$lower > 0 | touch$upper < 0)

  one <- confint(r, parm = "a vs c", bandwidth = 0.2)
  expect_identical(unique(one$bandwidth), 0.2)
  expect_identical(nrow(one), length(grid))
  wider <- confint(r, parm = "a vs c", bandwidth = 0.2, level = 0.99)
  expect_true(all(wider$upper - wider$lower >= one$upper - one$lower))
})

test_that("the methods keep to the positions where each pair is compared", {
  r <- fit(look = "local")
  r$positions <- array(TRUE, c(length(grid), length(bw), 3L))
  r$positions[8:12, , 2L] <- FALSE            # a vs c not compared in the middle
  s <- position_stats(r)
  expect_true(all(is.na(s[8:12, , 2L])) && !anyNA(s[, , -2L]))
  band <- confint(r, parm = "a vs c")
  expect_false(any(band$x %in% r$grid[8:12]))
  expect_identical(nrow(band), sum(r$positions[, , 2L]))
  reg <- regions(r, pairs = "a vs c")
  inside <- vapply(r$grid[8:12], function(t) any(t >= reg$from & t <= reg$to), NA)
  expect_false(any(inside))
  png_file <- tempfile(fileext = ".png")
  grDevices::png(png_file, 1200, 400)
  on.exit({
    grDevices::dev.off()
    unlink(png_file)
  })
  expect_invisible(plot(r, pairs = "a vs c", bands = TRUE))
})

test_that("plot works with one bandwidth, with chosen pairs, with bands, and with many groups", {
  png_file <- tempfile(fileext = ".png")
  on.exit(unlink(png_file))
  draw <- function(r, ..., width = 1500, height = 900) {
    grDevices::png(png_file, width, height)
    on.exit(grDevices::dev.off())
    plot(r, ...)
  }
  d <- shifted()
  single <- multiscale_test(y ~ x | g, data = d, grid = grid, bandwidths = 0.2, n_sim = 100, seed = 3)
  expect_invisible(draw(single))
  expect_invisible(draw(single, pairs = "a vs c", bands = TRUE))
  r <- fit(d)
  expect_invisible(draw(r, bands = TRUE, bandwidth = 0.1))
  expect_invisible(draw(r, pairs = 1))               # a pair that does not differ
  # twelve groups, two of them raised: only the differing pairs' groups are drawn
  many <- do.call(rbind, lapply(1:12, function(k)
    transform(shifted(n = 15, shift = 0, seed = k)[1:15, ], g = sprintf("g%02d", k),
              y = y + 3 * (k > 10))))
  big <- multiscale_test(y ~ x | g, data = many, grid = grid, bandwidths = 0.35, n_sim = 100, seed = 1)
  expect_invisible(draw(big))
  expect_invisible(draw(big, max_maps = 0))
})

test_that("each group's curve is drawn over that group's own design only", {
  d <- shifted()
  d$x[d$g == "a"] <- 0.2 + 0.3 * d$x[d$g == "a"]      # group a only on [0.2, 0.5]
  # positions where group a has no data are not compared (a warning says so)
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, grid = grid, bandwidths = 0.2,
                                        n_sim = 50, seed = 3))
  curves <- compareCurves:::group_curves(r, c("a", "c"), 1L)
  expect_named(curves, c("a", "c"))
  for (g in names(curves))
    expect_equal(range(curves[[g]]$x), range(d$x[d$g == g]), tolerance = 1e-14)
  expect_true(all(is.finite(curves$a$fit)))
})

test_that("the header and the table stay readable with many groups", {
  many <- do.call(rbind, lapply(1:20, function(k)
    transform(shifted(n = 20, shift = 0, seed = k)[1:20, ], g = sprintf("group_%02d", k))))
  r <- multiscale_test(y ~ x | g, data = many, grid = grid, bandwidths = 0.45, n_sim = 50, seed = 1)
  out <- withr_width(60, capture.output(print(r)))
  header <- out[2:which(out == "")[1L] - 1L]
  expect_gt(length(header), 1L)
  expect_true(all(nchar(header) <= 60L))
  expect_match(out, sprintf("%d pairs not shown", 190L - sum(r$pairs$differ)), all = FALSE)
})
