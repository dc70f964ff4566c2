# Warnings only for what a user must act on; what a user may want to know
# about the data is a note, which the result keeps, print counts and
# summary lists, and which update() does not repeat as a warning.

test_that("classic data sets give notes, no warnings, and summary lists the notes", {
  calls <- list(
    chicks = quote(multiscale_test(weight ~ Time | Diet, data = ChickWeight, subject = Chick)),
    co2 = quote(multiscale_test(uptake ~ conc | Type, data = CO2, subject = Plant)),
    iris = quote(multiscale_test(Sepal.Width ~ Sepal.Length | Species, data = iris)))
  if (requireNamespace("nlme", quietly = TRUE))
    calls$orthodont <- quote(multiscale_test(distance ~ age | Sex, data = nlme::Orthodont, subject = Subject))
  if (requireNamespace("MASS", quietly = TRUE))
    calls$sitka <- quote(multiscale_test(size ~ Time | treat, data = MASS::Sitka, subject = tree))
  for (name in names(calls)) {
    call <- calls[[name]]
    call$n_sim <- 99
    call$seed <- 1
    call$progress <- FALSE
    expect_no_warning(r <- eval(call), message = name)
    expect_type(r$notes, "character")
    printed <- capture.output(print(r))
    listed <- capture.output(summary(r))
    if (length(r$notes)) {
      expect_match(printed, sprintf("^%d notes? on the data: summary\\(\\) shows", length(r$notes)), all = FALSE,
                   label = name)
      expect_identical(sum(listed == "Notes on the data:"), 1L, label = name)
      # every note in full, word for word
      for (n in r$notes) expect_true(grepl(gsub("\\s+", " ", n), paste(gsub("^\\s+", "", listed), collapse = " "),
                                           fixed = TRUE), label = paste(name, n))
    }
    expect_no_warning(u <- update(r, alpha = 0.01), message = name)
    expect_identical(u$notes, r$notes)
  }
  # what the sets' notes say: the raised bandwidths, and iris's pair without common data
  expect_no_warning(co2 <- eval(`[[<-`(calls$co2, "n_sim", 99)))
  expect_match(co2$notes, "default bandwidths raised", all = FALSE)
  expect_match(co2$notes, "few distinct design points in group Quebec, Mississippi", all = FALSE)
})

test_that("a test that can compare no pair warns; too few draws warn", {
  expect_warning(r <- multiscale_test(mpg ~ hp | cyl, data = mtcars, n_sim = 99, seed = 1, progress = FALSE,
                                      look = "local"),
                 "no position where both groups have data, so not comparable: 4 vs 6")
  expect_false(any(r$pairs$comparable))
  set.seed(2)
  expect_warning(multiscale_test(rnorm(200), runif(200), rep(1:2, 100), n_sim = 10, seed = 1, progress = FALSE),
                 "10 draws are too few for level 0.05")
})

test_that("without notes, print says nothing of them and summary lists none", {
  set.seed(1)
  x <- runif(200)
  r <- multiscale_test(rnorm(200), x, rep(1:2, 100), n_sim = 99, seed = 1, progress = FALSE)
  expect_identical(r$notes, character())
  expect_false(any(grepl("note", capture.output(print(r)))))
  expect_false(any(grepl("Notes", capture.output(summary(r)))))
})

test_that("empty tables print none, and a negative statistic is explained under the pairs", {
  set.seed(1)
  x <- runif(200)
  same <- multiscale_test(rnorm(200), x, rep(1:2, 100), n_sim = 99, seed = 1, progress = FALSE)
  expect_false(any(same$pairs$differ))
  expect_identical(capture.output(print(regions(same))), "none: the pair does not differ anywhere at level 0.05")
  expect_identical(nrow(regions(same)), 0L)
  nothing <- suppressWarnings(multiscale_test(mpg ~ hp | cyl, data = mtcars, n_sim = 99, seed = 1, progress = FALSE,
                                              look = "local"))
  expect_identical(capture.output(print(confint(nothing))), "none: no position compared for these pairs and bandwidths")
  expect_identical(capture.output(print(regions(nothing))), "none: no pair differs anywhere at level 0.05")
  # a table with rows prints as a data frame
  band <- confint(same)[1:2, ]
  plain <- band
  class(plain) <- "data.frame"
  expect_gt(nrow(band), 0L)
  expect_identical(capture.output(print(band)), capture.output(print(plain)))
  explained <- "(A statistic is the largest normalised difference less its bandwidth's"
  below <- multiscale_test(Sepal.Width ~ Sepal.Length | Species, data = iris, n_sim = 99, seed = 1, progress = FALSE)
  expect_true(any(below$pairs$statistic < 0, na.rm = TRUE))
  expect_true(any(startsWith(capture.output(print(below)), explained)))
  expect_true(all(same$pairs$statistic >= 0))
  expect_false(any(startsWith(capture.output(print(same)), explained)))
})
