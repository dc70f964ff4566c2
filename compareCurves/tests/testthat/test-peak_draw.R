# The library's rules (strict maxima, NaN skipped, corrections) are fixed by
# the C++ tests and the conformance cases, which the package replays; here
# the wrapper: one column per group, every special value passed through, and
# the shapes with no pair or no position.
test_that("peak_draw passes draws column by column, special values included", {
  cases <- list(
    list(c(1, 5, 2, 4, 3, 0.5), 2, c(0.5, 1, 4), c(3, 2.5)),
    list(c(0, 1, 3, -1, 2, 2, 0.5, 0.5, 0.5), 3, c(1, 1, 1), c(2.5, 1.5)),
    list(c(NaN, 3, 1, 1), 2, c(0, 0), c(2, 2)),       # NaN reaches the library
    list(c(Inf, 0), 2, Inf, c(Inf, 0)),               # and so do infinities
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
