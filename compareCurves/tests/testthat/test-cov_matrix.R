test_that("cov_matrix fills the lower triangle of the worked example", {
  got <- cov_matrix(c(0.5, 0.55, 0.5), c(0.1, 0.1, 0.2))
  expect_identical(dim(got), c(3L, 3L))
  expect_same_bits(got[c(2, 3, 6)],
                   c(0.38232234341131993, 0.41984332538663877, 0.39222207747598437))
  untouched <- c(1, 4, 5, 7, 8, 9)
  expect_true(all(is.na(got[untouched]) & !is.nan(got[untouched])))
})

test_that("cov_matrix writes exactly the elements below the diagonal", {
  got <- cov_matrix(seq(0.1, 0.9, length.out = 5), rep(0.2, 5))
  expect_identical(which(!is.na(got)), c(2L, 3L, 4L, 5L, 8L, 9L, 10L, 14L, 15L, 20L))
  expect_identical(cov_matrix(0.5, 0.1), matrix(NA_real_, 1, 1))
  expect_identical(cov_matrix(double(), double()), matrix(NA_real_, 0, 0))
  expect_identical(cov_matrix(double(), double(), complete = TRUE), matrix(NA_real_, 0, 0))
})

test_that("the completed matrix has each pair with itself on the diagonal", {
  points <- c(0.5, 0.5, 0.3, 0, 1, -0.05, 1.05)
  widths <- c(0.1, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1)
  got <- cov_matrix(points, widths, complete = TRUE)
  expect_same_bits(diag(got), c(0.4999999999999998, 0.5, 0.49999999999999994,
                                0.4999999999999999, 0.5, 0.5, 0.4999999999999999))
  # the column's pair first, copied above the diagonal
  expect_same_bits(got[2, 1], 0.41984332538663877)
  expect_same_bits(got[1, 2], 0.41984332538663877)
  lower <- cov_matrix(points, widths)
  below <- lower.tri(got)
  expect_same_bits(got[below], lower[below])
  expect_same_bits(t(got)[below], lower[below])
  pair <- cov_matrix(c(0, 1), c(1, 1), complete = TRUE)   # a negative covariance
  expect_same_bits(c(pair[2, 1], pair[1, 2]), rep(-0.17607477631066612, 2))
})

test_that("cov_matrix passes NaN and infinite pairs on as NaN", {
  got <- cov_matrix(c(0.5, NaN, 0.5, 1.5), c(0.1, 0.1, Inf, 0.1), complete = TRUE)
  expect_true(all(is.nan(got[-1, ])) && all(is.nan(got[, -1])))
  expect_same_bits(got[1, 1], 0.4999999999999998)
})
