# Every refusal names its argument and says what is wrong, before anything
# reaches the libraries, which check nothing.

y <- c(0.1, 0.4, 0.3, 0.9, 0.2, 0.6)
x <- c(0.1, 0.3, 0.5, 0.2, 0.6, 0.8)
g <- c(1, 1, 1, 2, 2, 2)
grid <- c(0.3, 0.5)
bw <- c(0.3, 0.5)
corr <- c(0, 0)
draws <- matrix(c(1, 5, 2, 4, 3, 0.5), 3)

bad_inputs <- list(
  # multiscale_stat
  list(quote(multiscale_stat(as.character(y), x, g, grid, bw, corr)), "`y` must be a numeric vector, not a character"),
  list(quote(multiscale_stat(y > 0.5, x, g, grid, bw, corr)), "`y` must be a numeric vector, not a logical"),
  list(quote(multiscale_stat(factor(y), x, g, grid, bw, corr)), "`y` must be a numeric vector, not a factor"),
  list(quote(multiscale_stat(NULL, x, g, grid, bw, corr)), "`y` must be a numeric vector, not NULL"),
  list(quote(multiscale_stat(replace(y, 2, NA), x, g, grid, bw, corr)), "`y` holds NA \\(missing value\\) at position 2"),
  list(quote(multiscale_stat(y, list(1), g, grid, bw, corr)), "`x` must be a numeric vector, not a list"),
  list(quote(multiscale_stat(y, x[-1], g, grid, bw, corr)), "`x` has 5 elements, but `y` has 6"),
  list(quote(multiscale_stat(y, replace(x, c(1, 6), NA), g, grid, bw, corr)), "`x` holds NA \\(missing value\\) at position 1, 6"),
  list(quote(multiscale_stat(y, x, replace(g, 3, NA), grid, bw, corr)), "`group` holds NA \\(missing group\\) at position 3"),
  list(quote(multiscale_stat(y, x, c(g, 1), grid, bw, corr)), "`group` has 7 elements, more than the 6 observations"),
  list(quote(multiscale_stat(y, x, NULL, grid, bw, corr)), "`group` must be a grouping vector or a vector of group sizes, not NULL"),
  list(quote(multiscale_stat(y, x, list(3, 3), grid, bw, corr)), "`group` must be a grouping vector or a vector of group sizes, not a list"),
  list(quote(multiscale_stat(y, x, c(4, 1), grid, bw, corr)), "`group` group sizes add up to 5, but `y` has 6 observations"),
  list(quote(multiscale_stat(y, x, c(7, -1), grid, bw, corr)), "`group` holds a negative group size at position 2"),
  list(quote(multiscale_stat(y, x, c(2.5, 3.5), grid, bw, corr)), "`group` holds a group size that is not a whole number .* at position 1, 2"),
  list(quote(multiscale_stat(y, x, c(3, NA), grid, bw, corr)), "`group` holds a missing or NaN group size at position 2"),
  list(quote(multiscale_stat(y, x, c(3, NaN), grid, bw, corr)), "`group` holds a missing or NaN group size at position 2"),
  list(quote(multiscale_stat(y, x, c(Inf, 3), grid, bw, corr)), "`group` holds a group size that is not a whole number"),
  list(quote(multiscale_stat(y, x, c("3", "3"), grid, bw, corr)), "`group` has fewer elements than `y`, so it is taken as group sizes, which must be numeric, not a character"),
  list(quote(multiscale_stat(y, x, factor(c(3, 3)), grid, bw, corr)), "`group` has fewer elements than `y`, .* not a factor"),
  list(quote(multiscale_stat(y, x, c(2^31, -2^31 + 6), grid, bw, corr)), "`group` holds a negative group size"),
  list(quote(multiscale_stat(y, x, g, "0.5", bw, corr)), "`grid` must be a numeric vector, not a character"),
  list(quote(multiscale_stat(y, x, g, c(0.5, NA), bw, corr)), "`grid` holds NA"),
  list(quote(multiscale_stat(y, x, g, grid, NA, 0)), "`bandwidths` must be a numeric vector, not a logical"),
  list(quote(multiscale_stat(y, x, g, grid, c(0.3, NA_real_), corr)), "`bandwidths` holds NA \\(missing value\\) at position 2"),
  list(quote(multiscale_stat(y, x, g, grid, bw, 0)), "`corrections` has 1 elements, but `bandwidths` has 2"),
  list(quote(multiscale_stat(y, x, g, grid, bw, c(NA, 1))), "`corrections` holds NA"),
  list(quote(multiscale_stat(y, x, g, grid, bw, 1i + corr)), "`corrections` must be a numeric vector, not a complex"),
  # counts whose element indices would overflow 32-bit arithmetic, refused
  # before any large vector is made
  list(quote(multiscale_stat(double(46341), double(46341), seq_len(46341), 0.5, 0.3, 0)), "`group` gives n_groups\\^2 = 46341 x 46341 = 2147488281 elements, more than 2147483647"),
  list(quote(multiscale_stat(double(46340), double(46340), seq_len(46340), double(46342), 0.3, 0)), "`grid` gives n_groups \\* n_grid = 46340 x 46342 = 2147488280 elements, more than 2147483647"),
  # cov_matrix
  list(quote(cov_matrix("0.5", 0.1)), "`points` must be a numeric vector, not a character"),
  list(quote(cov_matrix(c(0.5, NA), c(0.1, 0.1))), "`points` holds NA \\(missing value\\) at position 2"),
  list(quote(cov_matrix(c(0.5, 0.6), list(0.1, 0.1))), "`widths` must be a numeric vector, not a list"),
  list(quote(cov_matrix(c(0.5, 0.6), NA_real_)), "`widths` holds NA"),
  list(quote(cov_matrix(c(0.5, 0.6), c(0.1, 0.1, 0.1))), "`widths` has 3 elements, but `points` has 2"),
  list(quote(cov_matrix(c(0.5, 0.6), c(0.1, 0.1), complete = NA)), "`complete` must be TRUE or FALSE"),
  list(quote(cov_matrix(c(0.5, 0.6), c(0.1, 0.1), complete = "yes")), "`complete` must be TRUE or FALSE"),
  list(quote(cov_matrix(c(0.5, 0.6), c(0.1, 0.1), complete = c(TRUE, FALSE))), "`complete` must be TRUE or FALSE"),
  list(quote(cov_matrix(double(46341), double(46341))), "`points` gives n_pairs\\^2 = 46341 x 46341 = 2147488281 elements, more than 2147483647"),
  # peak_draw
  list(quote(peak_draw(c(1, 5, 2, 4), c(0, 0))), "`draws` must be a matrix with one row per position and one column per group, not a double"),
  list(quote(peak_draw(as.data.frame(draws), corr)), "`draws` must be a matrix .* not a data.frame"),
  list(quote(peak_draw(matrix(letters[1:6], 3), c(0, 0, 0))), "`draws` must be a numeric vector, not a character"),
  list(quote(peak_draw(replace(draws, 4, NA), c(0, 0, 0))), "`draws` holds NA \\(missing value\\) at position 4"),
  list(quote(peak_draw(draws, c(0, 0))), "`corrections` has 2 elements, but `draws` has 3 rows"),
  list(quote(peak_draw(draws, double())), "`corrections` has 0 elements, but `draws` has 3 rows"),
  list(quote(peak_draw(draws, c(0, NA, 0))), "`corrections` holds NA \\(missing value\\) at position 2"),
  list(quote(peak_draw(draws, c("0", "0", "0"))), "`corrections` must be a numeric vector, not a character")
)

test_that("every bad input is refused with a message that names the argument", {
  for (case in bad_inputs) {
    err <- tryCatch(eval(case[[1]]), error = function(e) e)
    label <- deparse(case[[1]], width.cutoff = 500L)[1L]
    expect_s3_class(err, "compareCurves_input_error")
    expect_match(conditionMessage(err), case[[2]], label = label)
    # the call reported is the user's call, not a helper's
    expect_identical(deparse(conditionCall(err)[[1L]]), deparse(case[[1]][[1L]]), label = label)
  }
})
