resample_statistics <- compareCurves:::resample_statistics
position_values <- compareCurves:::position_values

set.seed(20261222)
sizes <- c(30L, 22L, 35L)                 # three groups of unequal size
n <- sum(sizes)
x <- runif(n)
y <- sapply(1:6, function(k) sin(3 * x) + rnorm(n, sd = 0.2))
grid <- c(0, 0.1, 0.35, 0.6, 0.85, 1)
bandwidths <- c(0.2, 0.35, 0.6)
corrections <- c(0.9, 0.5, -0.1)
pair_cells <- c(2L, 3L, 6L)               # (1, 2), (1, 3), (2, 3) in a 3 x 3 matrix

test_that("every column gets multiscale_stat's statistics to the last bit", {
  got <- resample_statistics(y, x, sizes, grid, bandwidths, corrections)
  expect_identical(dim(got$stat), c(3L, 6L))
  expect_true(all(is.finite(got$stat)))
  for (k in seq_len(ncol(y)))
    expect_same_bits(got$stat[, k],
                     by_sizes(y[, k], x, sizes, grid, bandwidths, corrections)[pair_cells])
  # the variances given for every column: column 1's own give column 1's statistics
  given <- resample_statistics(y, x, sizes, grid, bandwidths, corrections,
                               variance_mode = 1L, variances = got$variances)
  expect_same_bits(given$stat[, 1], got$stat[, 1])
  expect_same_bits(given$variances, got$variances)
})

test_that("the running sums give each column's variances to rounding, its statistics from them", {
  got <- resample_statistics(y, x, sizes, grid, bandwidths, corrections, variance_mode = 2L)
  for (k in c(1L, 4L, 6L)) {
    one <- resample_statistics(y[, k], x, sizes, grid, bandwidths, corrections,
                               variance_mode = 2L)
    exact <- resample_statistics(y[, k], x, sizes, grid, bandwidths, corrections)
    expect_equal(one$variances, exact$variances, tolerance = 1e-11)
    expect_false(identical(one$variances, exact$variances))  # another order of sums
    given <- resample_statistics(y, x, sizes, grid, bandwidths, corrections,
                                 variance_mode = 1L, variances = one$variances)
    expect_same_bits(got$stat[, k], given$stat[, k])
  }
  expect_same_bits(got$variances, resample_statistics(y[, 1], x, sizes, grid, bandwidths,
                                                      corrections, variance_mode = 2L)$variances)
})

test_that("a mask restricts each pair to its positions", {
  mask <- array(with_seed(22, runif(length(grid) * length(bandwidths) * 3)) < 0.5,
                c(length(grid), length(bandwidths), 3))
  mask[, , 3] <- FALSE                     # pair (2, 3) compared nowhere
  mask[, 1, 1] <- FALSE                    # pair (1, 2) not at the first bandwidth
  mask[2, 2, 1] <- TRUE
  got <- resample_statistics(y, x, sizes, grid, bandwidths, corrections, mask = mask)
  expect_true(all(is.nan(got$stat[3, ])))
  # the composition: per bandwidth the marked grid points alone, then the
  # running maximum over bandwidths, the first marked one initialising
  for (k in 1:2) for (p in 1:2) {
    expected <- NULL
    for (i in seq_along(bandwidths)) {
      at <- grid[mask[, i, p]]
      if (!length(at)) next
      v <- by_sizes(y[, k], x, sizes, at, bandwidths[i], corrections[i])[pair_cells[p]]
      if (is.null(expected) || v > expected) expected <- v
    }
    expect_same_bits(got$stat[p, k], expected)
  }
})

test_that("position values reproduce each position's statistic and the fits", {
  got <- position_values(y, x, sizes, grid, bandwidths, corrections)  # the first column
  expect_identical(dim(got$fit), c(length(grid), length(bandwidths), 3L))
  expect_identical(dim(got$normalised), c(length(grid), length(bandwidths), 3L))
  offsets <- c(0, cumsum(sizes))
  for (m in c(1, 3, 6)) for (i in seq_along(bandwidths)) {
    one <- by_sizes(y[, 1], x, sizes, grid[m], bandwidths[i], corrections[i])
    expect_same_bits(vapply(got$normalised[m, i, ], ref_abs, 0) - corrections[i],
                     one[pair_cells])
    for (g in 1:3) {
      rows <- (offsets[g] + 1):offsets[g + 1]
      expect_same_bits(got$fit[m, i, g], ref_local_linear(y[rows, 1], x[rows], grid[m],
                                                          bandwidths[i]))
    }
  }
  expect_same_bits(got$stat, by_sizes(y[, 1], x, sizes, grid, bandwidths,
                                             corrections)[pair_cells])
  expect_true(all(got$std_error > 0))
})

test_that("bad arguments are refused naming the argument", {
  refused <- function(expr, arg)
    expect_error(expr, sprintf("`%s`", arg), class = "compareCurves_input_error")
  refused(resample_statistics(y[-1, ], x, sizes, grid, bandwidths, corrections), "x01")
  refused(resample_statistics(y, x, sizes + 1L, grid, bandwidths, corrections), "sizes")
  bad <- y
  bad[3, 2] <- NA
  refused(resample_statistics(bad, x, sizes, grid, bandwidths, corrections), "y")
  refused(resample_statistics(y, x, sizes, grid, bandwidths, corrections[-1]), "corrections")
  refused(resample_statistics(y, x, sizes, grid, bandwidths, corrections,
                              mask = array(TRUE, c(2, 2, 2))), "mask")
  refused(resample_statistics(y, x, sizes, grid, bandwidths, corrections, variance_mode = 1L),
          "variances")
  refused(resample_statistics(y, x, sizes, grid, bandwidths, corrections, variance_mode = 3L),
          "variance_mode")
})

test_that("group sizes are refused as multiscale_stat refuses them, with the same message", {
  message_of <- function(expr) tryCatch(expr, compareCurves_input_error = conditionMessage)
  bad <- list(sizes + c(1L, 0L, 0L), c(sizes[1:2] + 1L, -2L, sizes[3]),
              sizes + c(0.5, -0.5, 0), c(sizes[1:2], NA))
  for (s in bad) {
    from_resample <- message_of(resample_statistics(y, x, s, grid, bandwidths, corrections))
    expect_type(from_resample, "character")
    expect_identical(from_resample,
                     message_of(multiscale_stat(y[, 1], x, sizes = s, grid = grid,
                                                bandwidths = bandwidths,
                                                corrections = corrections)))
  }
  expect_error(resample_statistics(y[0, ], x[0], integer(), grid, bandwidths, corrections),
               "`sizes` holds 0 group sizes, but at least 1 are needed",
               class = "compareCurves_input_error")
})
