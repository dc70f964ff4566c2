# Calls that programs make: do.call() and wrappers hand `subject` over as a
# vector, a bad subject is blamed on `subject`, and an argument the test
# does not have is refused, classed, before it is evaluated, with the
# nearest argument's name.

subject_data <- function() {
  set.seed(11)
  d <- data.frame(id = rep(1:24, each = 5), x = runif(120), g = rep(c("a", "b"), each = 60))
  d$y <- sin(3 * d$x) + rnorm(120, sd = 0.3)
  d
}

test_that("do.call and wrappers give subject as a vector, with the result of the column's name", {
  d <- subject_data()
  run <- function(...) multiscale_test(y ~ x | g, data = d, n_sim = 40, seed = 1, progress = FALSE, ...)
  named <- run(subject = id)
  by_value <- do.call(multiscale_test, list(y ~ x | g, data = d, subject = d$id, n_sim = 40, seed = 1,
                                            progress = FALSE))
  f <- y ~ x | g
  wrapper <- function(data, ids) multiscale_test(f, data = data, subject = ids, n_sim = 40, seed = 1,
                                                 progress = FALSE)
  for (r in list(by_value, wrapper(d, d$id), run(subject = "id"), run(subject = d$id))) {
    expect_identical(r$pairs, named$pairs)
    expect_identical(r$null$max_corrected, named$null$max_corrected)
    expect_identical(r$subjects, named$subjects)
  }
  expect_identical(by_value$labels[["subject"]], "subject")
  # a subject vector goes through subset and na.action with the rows
  d$y[3] <- NA
  dropped <- do.call(multiscale_test, list(y ~ x | g, data = d, subject = d$id, subset = d$x > 0.05,
                                           n_sim = 40, seed = 1, progress = FALSE))
  expect_identical(sum(dropped$sizes), sum(!is.na(d$y) & d$x > 0.05))
})

test_that("a bad subject is named as `subject` by both methods", {
  d <- subject_data()
  cases <- list(
    list(quote(multiscale_test(y ~ x | g, data = d, subject = d$id[-1])),
         "^`subject` must give one subject per observation"),
    list(quote(multiscale_test(d$y, d$x, d$g, subject = d$id[-1])),
         "^`subject` must be a vector with one subject per observation \\(120 of them\\)"),
    list(quote(multiscale_test(y ~ x | g, data = d, subject = no_such_column)),
         "^`subject` `no_such_column` is neither a column of `data` nor a variable"))
  for (case in cases)
    expect_error(eval(case[[1L]]), case[[2L]], class = "compareCurves_input_error")
})

test_that("unknown arguments are refused, classed and unevaluated, with the nearest name", {
  d <- subject_data()
  cases <- list(
    list(quote(multiscale_test(y ~ x | g, data = d, weights = w)), "^`weights` is not supported: the test weighs every observation alike"),
    list(quote(multiscale_test(d$y, d$x, d$g, weights = stop("evaluated"))), "^`weights` is not supported"),
    list(quote(multiscale_test(y ~ x | g, data = d, bandwidth = 0.1)), "did you mean `bandwidths`\\?"),
    list(quote(multiscale_test(y ~ x | g, data = d, nsim = 10)), "did you mean `n_sim`\\?"),
    list(quote(multiscale_test(y ~ x | g, data = d, Alpha = 0.1)), "did you mean `alpha`\\?"),
    list(quote(multiscale_test(d$y, d$x, d$g, subjects = d$id)), "did you mean `subject`\\?"),
    list(quote(multiscale_test(y ~ x | g, data = d, nasty = stop("evaluated"))), "^`nasty` is not an argument of multiscale_test$"))
  for (case in cases)
    expect_error(eval(case[[1L]]), case[[2L]], class = "compareCurves_input_error")
})
