# The test in R: rescaling, defaults, the simulated null distribution and its
# random-number streams, parallel runs, refusals, and decisions that cannot
# go the other way. Small grids and few draws keep each call fast.

# Three groups of n observations on [lo, lo + width]; group "c" is shifted
# by `shift` in the middle third of the design.
three_groups <- function(n = 40, shift = 0, lo = 0, width = 1, seed = 11) {
  with_seed(seed, {
    x01 <- (rep(seq_len(n), 3) - runif(3 * n)) / n     # one point in each n-th of [0, 1]
    group <- rep(c("a", "b", "c"), each = n)
    y <- sin(2 * pi * x01) + shift * (group == "c") * (abs(x01 - 0.5) < 1 / 6) + rnorm(3 * n, sd = 0.2)
    data.frame(y = y, x = lo + width * x01, group = group)
  })
}

small <- list(grid01 = seq(0.1, 0.9, by = 0.1), bw01 = c(0.15, 0.25))

# The Gaussian calibration: its null depends on the set-up alone, so these
# tests can reuse and compare it (the bootstrap has tests of its own).
run_small <- function(d, ..., width = 1, lo = 0)
  multiscale_test(y ~ x | group, data = d, grid = lo + width * small$grid01,
                  bandwidths = width * small$bw01, n_sim = 200, seed = 5,
                  calibration = "gaussian", ...)

test_that("the design is mapped onto [0, 1] and results come back on the user's scale", {
  d <- three_groups(shift = 1)
  r <- run_small(d)
  # x spans its own range: the test sees (x - min) / (max - min)
  x01 <- (d$x - min(d$x)) / (max(d$x) - min(d$x))
  expect_identical(r$data$x01, x01)
  grid01 <- (small$grid01 - min(d$x)) / (max(d$x) - min(d$x))
  bw01 <- small$bw01 / (max(d$x) - min(d$x))
  expect_identical(r$null$grid, grid01)
  expect_identical(r$null$bandwidths, bw01)
  expect_identical(r$statistic,
                   multiscale_stat(d$y, x01, d$group, grid01, bw01, default_corrections(bw01)))

  # A power-of-two scale with the range given maps back onto the same bits:
  # the same statistics and draws, with grid and bandwidths reported scaled.
  unit <- run_small(d, range = c(0, 1))
  d4 <- transform(d, x = 4 * x)
  four <- run_small(d4, range = c(0, 4), width = 4)
  expect_identical(four$pairs, unit$pairs)
  expect_identical(four$null$max_corrected, unit$null$max_corrected)
  expect_identical(four$grid, 4 * unit$grid)
  expect_identical(four$bandwidths, 4 * unit$bandwidths)
  expect_identical(four$range, c(0, 4))
})

test_that("defaults: 50 grid points, geometric bandwidths up to a quarter, their corrections", {
  expect_identical(default_grid(), seq(0, 1, length.out = 50))
  bw <- default_bandwidths(100)
  expect_length(bw, 8L)
  expect_equal(range(bw), c(0.25 * 2^(-9 / 4), 0.25))   # 5 / 100 rounded up the ladder
  expect_equal(diff(log(bw)), rep(log(2) * 9 / 4 / 7, 7))
  expect_identical(default_bandwidths(10), 0.25)
  expect_equal(default_corrections(c(0.05, 0.25, 0.5, 0.8)),
               c(sqrt(2 * log(10)), sqrt(2 * log(2)), 0, 0))

  # An evenly spread design on [2, 12] keeps the plain defaults.
  n <- 100
  x <- rep(2 + 10 * (seq_len(n) - 0.5) / n, 3)
  group <- rep(1:3, each = n)
  y <- with_seed(1, rnorm(3 * n))
  r <- multiscale_test(y, x, group, seed = 1, progress = FALSE)
  expect_identical(r$calibration, "bootstrap")
  expect_identical(r$n_sim, 500L)
  width <- diff(range(x))
  expect_identical(r$null$grid, default_grid())
  expect_equal(r$bandwidths, width * default_bandwidths(n))
  expect_identical(r$corrections, default_corrections(r$null$bandwidths))
  expect_identical(r$grid, min(x) + default_grid() * width)
  expect_identical(r$alpha, 0.05)
  expect_true(all(r$valid))

  # A group with a wide gap in its design is not compared inside the gap,
  # and its curve is not bridged over it.
  x <- with_seed(2, c(0.3 * (seq_len(30) - runif(30)) / 30, 0.7 + 0.3 * (seq_len(30) - runif(30)) / 30,
                      (seq_len(60) - runif(60)) / 60))
  group <- rep(1:2, each = 60)
  # (compared wherever group 1 has data: its gap is no lack of overlap)
  expect_no_warning(r <- multiscale_test(y[1:120], x, group, n_sim = 20, seed = 1, progress = FALSE))
  gap <- r$grid > 0.35 & r$grid < 0.65
  expect_false(any(r$positions[gap, 1L, 1L]))
  h <- r$bandwidths[1L]
  clear <- (r$grid < 0.3 - h | r$grid > 0.7 + h) & r$grid > 0.05 & r$grid < 0.95
  expect_true(all(r$positions[clear, 1L, 1L]))
  expect_identical(r$pairs$positions, sum(r$positions))
  expect_identical(r$n_sim, 20L)
})

test_that("the same seed gives the same result, without touching the session's random numbers", {
  d <- three_groups(shift = 0.5)
  set.seed(99)
  before <- .Random.seed
  r1 <- run_small(d)
  expect_identical(.Random.seed, before)
  r2 <- run_small(d)
  expect_identical(r2$pairs, r1$pairs)
  expect_identical(r2$null$max_corrected, r1$null$max_corrected)
  expect_identical(r2$critical_value, r1$critical_value)
  other <- multiscale_test(y ~ x | group, data = d, grid = small$grid01, bandwidths = small$bw01,
                           n_sim = 200, seed = 6)
  expect_false(identical(other$null$max_corrected, r1$null$max_corrected))

  # Without .Random.seed, none is left behind and the generator kind stays.
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]), add = TRUE)
  RNGkind("Knuth-TAOCP-2002", "Box-Muller")
  rm(".Random.seed", envir = globalenv())
  r3 <- run_small(d)
  expect_false(exists(".Random.seed", envir = globalenv()))
  expect_identical(RNGkind()[1:2], c("Knuth-TAOCP-2002", "Box-Muller"))
  expect_identical(r3$null$max_corrected, r1$null$max_corrected)

  # Without a seed, one is drawn from the session's stream and recorded.
  set.seed(3)
  r4 <- multiscale_test(y ~ x | group, data = d, grid = small$grid01, bandwidths = small$bw01, n_sim = 200)
  set.seed(3)
  r5 <- multiscale_test(y ~ x | group, data = d, grid = small$grid01, bandwidths = small$bw01, n_sim = 200)
  expect_identical(r4$seed, r5$seed)
  expect_identical(r4$null$max_corrected, r5$null$max_corrected)
})

test_that("the draws do not depend on the workers, the progress rounds or the number of draws", {
  args <- list(grid = small$grid01, bandwidths = small$bw01, n_groups = 3, n_sim = 350, seed = 21)
  one <- do.call(simulate_null, c(args, workers = 1))
  two <- do.call(simulate_null, c(args, workers = 2))
  rounds <- do.call(simulate_null, c(args, workers = 2, progress = TRUE))
  expect_identical(two$max_corrected, one$max_corrected)
  expect_identical(two$max_plain, one$max_plain)
  expect_identical(rounds$max_corrected, one$max_corrected)
  expect_length(one$max_corrected, 350L)
  expect_true(all(one$max_plain >= one$max_corrected))

  # The first 200 draws of 350 are the 200 draws of a shorter run.
  short <- do.call(simulate_null, utils::modifyList(args, list(n_sim = 200)))
  expect_identical(short$max_corrected, one$max_corrected[1:200])

  cluster <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cluster))
  spread <- do.call(simulate_null, c(args, list(cluster = cluster)))
  expect_identical(spread$max_corrected, one$max_corrected)
})

test_that("a simulated null distribution serves any data set of the same set-up", {
  d <- three_groups(shift = 1)
  r <- run_small(d, range = c(0, 1))
  again <- multiscale_test(y ~ x | group, data = d, null = r$null, range = c(0, 1))
  expect_identical(again$pairs, r$pairs)
  expect_identical(again$critical_value, r$critical_value)

  null <- simulate_null(small$grid01, small$bw01, n_groups = 3, n_sim = 200, seed = 5)
  expect_identical(null$max_corrected, r$null$max_corrected)
  other <- multiscale_test(y ~ x | group, data = three_groups(shift = 1, seed = 12), null = null,
                           alpha = 0.2)
  expect_identical(other$critical_value, sort(null$max_corrected)[161])
})

test_that("critical value, p-values and decisions agree", {
  crit <- compareCurves:::critical_value
  expect_identical(crit(as.double(99:1), 0.05), 95)   # 95th of 99: five maxima above it
  expect_identical(crit(as.double(1:999), 0.05), 950)
  expect_identical(crit(as.double(1:10), 0.5), 6)
  expect_warning(v <- crit(as.double(1:10), 0.05), "too few")
  expect_identical(v, Inf)

  for (shift in c(0, 0.4, 1)) {
    r <- run_small(three_groups(shift = shift))
    m <- r$null$max_corrected
    expect_identical(r$pairs$p_value,
                     vapply(r$pairs$statistic, function(s) (1 + sum(m >= s)) / 201, 0))
    expect_identical(r$pairs$differ, r$pairs$p_value <= r$alpha)
    expect_identical(r$pairs$differ, r$pairs$statistic > r$critical_value)
  }
})

test_that("identical groups are never rejected, far-apart curves always", {
  d <- three_groups(n = 30)
  same <- rbind(transform(d[d$group == "a", ], group = "p"), transform(d[d$group == "a", ], group = "q"))
  r <- run_small(same)
  # num = 0 everywhere: the statistic is the largest negated correction
  expect_identical(r$pairs$statistic, -min(r$corrections))
  expect_identical(r$pairs$p_value, 1)
  expect_false(r$pairs$differ)

  far <- three_groups(n = 30)
  far$y <- far$y + 5 * (far$group == "b")
  r <- run_small(far)
  expect_identical(r$pairs$group2[c(1, 3)], c("b", "c"))   # pairs a-b and b-c
  expect_identical(r$pairs$differ[c(1, 3)], c(TRUE, TRUE))
  expect_identical(r$pairs$p_value[c(1, 3)], c(1, 1) / 201)
})

test_that("the statistic is the largest exact normalised difference over the positions", {
  r <- run_small(three_groups(shift = 1))
  s <- position_stats(r)
  expect_identical(dim(s), c(length(small$grid01), length(small$bw01), 3L))
  corrected <- sweep(s, 2L, r$corrections)
  expect_identical(apply(corrected, 3L, max), r$pairs$statistic, ignore_attr = TRUE)

  # Bandwidths too small for a sparse design: the windows without enough
  # data of both groups are left out, and the statistic is the maximum over
  # the others.
  x <- with_seed(3, c(runif(20, 0, 0.4), runif(20, 0.6, 1), runif(40)))
  d <- data.frame(x = x, group = rep(1:2, each = 40), y = with_seed(4, rnorm(80)))
  expect_no_warning(r <- multiscale_test(y ~ x | group, data = d, grid = small$grid01,
                                         bandwidths = c(0.06, 0.3), range = c(0, 1), n_sim = 100,
                                         seed = 1, calibration = "gaussian"))
  compared <- r$positions[, , 1L]
  expect_true(any(!compared) && any(compared[, 1]))
  corrected <- sweep(position_stats(r), 2L, r$corrections)[, , 1]
  expect_identical(r$pairs$statistic, max(corrected[compared]))
})

test_that("bad input is refused with a message that names the argument", {
  d <- three_groups(n = 20)
  call_with <- function(...) {
    args <- utils::modifyList(list(y = d$y, x = d$x, group = d$group, n_sim = 50, seed = 1), list(...))
    do.call(multiscale_test, args)
  }
  null2 <- simulate_null(small$grid01, small$bw01, n_groups = 2, n_sim = 50, seed = 1)
  cases <- list(
    list(list(y = as.character(d$y)), "`y` must be a numeric vector, not a character"),
    list(list(x = replace(d$x, 3, NA)), "`x` holds a missing, NaN or infinite value at position 3"),
    list(list(x = replace(d$x, 4, Inf)), "`x` holds a missing, NaN or infinite value at position 4"),
    list(list(x = d$x[-1]), "`x` has 59 elements, but `y` has 60"),
    list(list(group = d$group[-1]), "`group` must be a vector with one group per observation"),
    list(list(group = replace(d$group, 2, NA)), "`group` holds NA .* at position 2"),
    list(list(group = rep("a", 60)), "`group` must hold at least two groups"),
    list(list(x = rep(1, 60)), "`x` takes a single value"),
    list(list(range = c(0.2, 0.8)), "`x` lies outside `range`"),
    list(list(range = c(1, 0)), "`range` must be two numbers, the lower end first"),
    list(list(grid = c(0.5, 2)), "`grid` lies outside the range .* at position 2"),
    list(list(bandwidths = c(0.1, -0.2)), "`bandwidths` must be positive, but is not at position 2"),
    list(list(bandwidths = c(0.2, 0.2)), "`bandwidths` holds a bandwidth twice, at position 2"),
    list(list(bandwidths = c(0.1, 0.2), corrections = 1), "`corrections` has 1 elements, but `bandwidths` has 2"),
    list(list(corrections = 1), "`corrections` needs `bandwidths`"),
    list(list(bandwidths = 0.001), "`bandwidths` are all too small for this design"),
    list(list(alpha = 1), "`alpha` must be a single number strictly between 0 and 1"),
    list(list(n_sim = 0), "`n_sim` must be a single whole number, at least 1"),
    list(list(n_sim = 2.5), "`n_sim` must be a single whole number"),
    list(list(seed = "a"), "`seed` must be NULL or a single whole number"),
    list(list(workers = 0), "`workers` must be a single whole number, at least 1"),
    list(list(cluster = 2), "`cluster` must be a cluster made by the parallel package"),
    list(list(progress = NA), "`progress` must be TRUE or FALSE"),
    list(list(nsim = 10), "`nsim` is not an argument of multiscale_test"),
    list(list(null = list()), "`null` must be the result of simulate_null"),
    list(list(null = null2, n_sim = NULL, seed = NULL), "`null` was simulated for 2 groups, but `group` has 3"),
    list(list(null = null2, seed = NULL, grid = 0.5), "`grid` comes from `null`"),
    list(list(null = null2, seed = NULL), "`n_sim` comes from `null`")
  )
  for (case in cases)
    expect_error(do.call(call_with, case[[1]]), case[[2]], class = "compareCurves_input_error",
                 info = case[[2]])

  expect_error(multiscale_test(y ~ x, data = d), "`formula` must have the form `response ~ design | group`",
               class = "compareCurves_input_error")
  expect_error(multiscale_test(y ~ x | group, data = 1), "`data` must be a data frame",
               class = "compareCurves_input_error")
  expect_error(simulate_null(small$grid01, small$bw01, n_groups = 1), "`n_groups` must be a single whole number, at least 2",
               class = "compareCurves_input_error")
  expect_error(simulate_null(c(-0.1, 0.5), small$bw01, n_groups = 2), "`grid` lies outside \\[0, 1\\] at position 1",
               class = "compareCurves_input_error")
  expect_no_warning(r <- call_with(group = factor(d$group, levels = c("a", "b", "c", "d")),
                                   grid = small$grid01, bandwidths = c(0.25, 0.3)))
  expect_match(r$notes, "group level without observations dropped: d", all = FALSE)
  expect_identical(names(r$sizes), c("a", "b", "c"))
})

test_that("print, summary and plot show every pair and the set-up", {
  r <- run_small(three_groups(shift = 1))
  out <- capture.output(print(r))
  expect_match(out, "^ a vs b .*(same|differ)", all = FALSE)
  expect_match(out, "^ b vs c .*differ", all = FALSE)
  expect_match(out, sprintf("Critical value %s at family-wise level alpha = 0.05, from 200 simulated draws \\(seed 5\\)",
                            format(r$critical_value, digits = 4)), all = FALSE, fixed = FALSE)
  expect_match(out, "Grid: 9 values from 0.1 to 0.9; bandwidths: 2 geometric values from 0.15 to 0.25",
               all = FALSE)
  s <- capture.output(summary(r))
  expect_match(s, "Bandwidths and their corrections", all = FALSE)
  expect_match(s, sprintf("%s positions", 18), all = FALSE)

  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_identical(expect_invisible(plot(r)), r)
})
