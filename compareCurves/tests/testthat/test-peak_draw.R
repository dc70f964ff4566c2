test_that("peak_draw gives the worked examples", {
  inf <- Inf
  cases <- list(
    list(c(1, 5, 2, 4, 3, 0.5), 2, c(0.5, 1, 4), c(3, 2.5)),
    list(c(0, 1, 3, -1, 2, 2, 0.5, 0.5, 0.5), 3, c(1, 1, 1), c(2.5, 1.5)),
    list(c(1, 3), 2, 5, c(2, 0)),
    list(c(2, 0), 2, -1, c(2, 3)),                    # corrected above plain
    list(c(0, 1, 0, 1), 2, c(-1, -2), c(0, 2)),       # identical groups
    list(c(7, 7, 7), 3, 0, c(0, 0)),
    list(c(NaN, 3, 1, 1), 2, c(0, 0), c(2, 2)),       # NaN difference skipped
    list(c(1, 3, 0.5, 1), 2, c(NaN, 0), c(2, 2)),     # NaN correction skipped
    list(c(inf, 1, 0, 1), 2, c(0, 0), c(inf, inf)),
    list(c(-inf, 1, 0, 1), 2, c(0, 0), c(inf, inf)),
    list(c(inf, 1, inf, 1), 2, c(0, 0), c(0, 0)),     # inf - inf is NaN
    list(c(inf, 0), 2, inf, c(inf, 0)),
    list(c(1, 2, 3), 1, c(0, 0, 0), c(0, 0)),         # one group: no pair
    list(double(), 0, double(), c(0, 0)),             # no group
    list(double(), 2, double(), c(0, 0))              # no position
  )
  for (case in cases) {
    draws <- matrix(case[[1]], ncol = case[[2]])
    got <- peak_draw(draws, case[[3]])
    expect_identical(names(got), c("max_plain", "max_corrected"))
    expect_same_bits(got, case[[4]])
  }
})

test_that("peak_draw takes integer matrices and never returns -0", {
  expect_same_bits(peak_draw(matrix(1:6, 3), c(3L, 3L, 3L)), c(3, 0))
  expect_same_bits(peak_draw(matrix(c(-0, 0), 1), 0), c(0, 0))
})
