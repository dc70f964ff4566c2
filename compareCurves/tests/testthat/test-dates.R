# A design of dates, date-times or durations is shown in its own kind
# wherever a user reads x: print, summary, regions, confint, the plot's
# axes and the messages; bandwidths as durations, written one way.

ns <- asNamespace("compareCurves")

dated <- function() {
  set.seed(5)
  day <- as.Date("2003-05-01") + sample(0:152, 200, TRUE)
  g <- rep(c("a", "b"), 100)
  y <- sin(as.numeric(day) / 20) + 1.5 * (g == "b") * (day > as.Date("2003-08-01")) + rnorm(200, sd = 0.3)
  data.frame(day, g, y)
}

test_that("a Date design prints dates, and bandwidths as durations in days", {
  d <- dated()
  r <- multiscale_test(y ~ day | g, data = d, n_sim = 99, seed = 1, progress = FALSE,
                       look = "both")
  expect_true(any(r$pairs$differ))
  printed <- capture.output(print(r))
  expect_match(printed, "^Grid: 50 dates from 2003-05-01 to 2003-09-30; bandwidths: 8 geometric values from [0-9.]+ days to [0-9.]+ days$",
               all = FALSE)
  listed <- capture.output(summary(r))
  expect_match(listed, "^Design: day mapped onto \\[0, 1\\] by \\(day - 2003-05-01\\) / 152 days$", all = FALSE)
  expect_match(listed, "^Grid points: 2003-05-01, 2003-05-04, ", all = FALSE)
  expect_false(any(grepl("1216|12173", c(printed, listed))))
  reg <- regions(r)
  expect_s3_class(reg$from, "Date")
  expect_s3_class(reg$to, "Date")
  expect_s3_class(reg$bandwidth, "difftime")
  expect_identical(units(reg$bandwidth), "days")
  local <- reg[reg$look == "local", ]
  expect_true(nrow(local) > 0L && all(local$from >= as.Date("2003-08-01") - 40))
  # the whole curve's region, its common range, in dates too
  whole <- reg[reg$look == "whole curve", ]
  days <- split(as.numeric(d$day), d$g)
  common <- as.Date(c(max(vapply(days, min, 0)), min(vapply(days, max, 0))), origin = "1970-01-01")
  expect_identical(c(whole$from, whole$to), common)
  band <- confint(r)
  expect_s3_class(band$x, "Date")
  expect_identical(as.numeric(band$x), as.numeric(r$grid[match(as.numeric(band$x), r$grid)]))
  # the same band by a duration, as printed
  h <- as.difftime(r$bandwidths[2], units = "days")
  expect_identical(confint(r, bandwidth = h), confint(r, bandwidth = r$bandwidths[2]))
  expect_error(confint(r, bandwidth = 3), "must be one of the test's bandwidths \\([0-9.]+ days, ",
               class = "compareCurves_input_error")
  # position_stats names its grid points by their dates
  expect_identical(dimnames(position_stats(r))$grid[1:2], c("2003-05-01", "2003-05-04"))
  # messages quote dates
  expect_error(multiscale_test(y ~ day | g, data = d, range = as.Date(c("2020-01-01", "2020-10-01"))),
               "`x` lies outside `range` \\(2020-01-01, 2020-10-01\\)", class = "compareCurves_input_error")
  # the plot's axes: months, and the bandwidths as print writes them
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 9, 3.4, units = "in", res = 72)
  drawn <- ns$draw_test_plot(r, NULL, NULL, TRUE, NULL, 6L, quote(plot()))
  grDevices::dev.off()
  unlink(file)
  expect_true(all(drawn$curves$x_labels %in% month.abb))
  expect_true(all(drawn$maps[[1L]]$x_labels %in% month.abb))
  shown <- ns$format_bandwidths(r, r$bandwidths)
  expect_true(all(paste(drawn$maps[[1L]]$bandwidth_labels, "days") %in% shown))
  expect_identical(drawn$maps[[1L]]$bandwidth_title, "bandwidth (days)")
  bw_in_title <- sub(".*bandwidth ", "", drawn$bands[[1L]]$title$text)
  expect_true(bw_in_title %in% shown)
})

test_that("date-times keep their time zone; durations their unit", {
  d <- dated()
  d$when <- as.POSIXct("2020-01-01 10:30", tz = "Europe/Paris") + as.numeric(d$day - min(d$day)) * 3600
  r <- multiscale_test(y ~ when | g, data = d, n_sim = 99, seed = 1, progress = FALSE)
  expect_match(capture.output(print(r)), "date-times from 2020-01-01 10:30 to 2020-01-07 .* hours to .* hours$", all = FALSE)
  reg <- regions(r)
  expect_s3_class(reg$from, "POSIXct")
  expect_identical(attr(reg$from, "tzone"), "Europe/Paris")
  expect_identical(units(reg$bandwidth), "hours")
  d$elapsed <- as.difftime(as.numeric(d$day - min(d$day)), units = "days")
  r <- multiscale_test(y ~ elapsed | g, data = d, n_sim = 99, seed = 1, progress = FALSE)
  expect_match(capture.output(print(r)), "durations from 0 days to 152 days", all = FALSE)
  expect_s3_class(confint(r)$x, "difftime")
})

test_that("a bandwidth is written one way in print, summary and the plot", {
  set.seed(3)
  x <- runif(200, 0, 150)
  g <- rep(c("a", "b"), 100)
  y <- sin(x / 20) + (g == "b") * exp(-(x - 75)^2 / 100) + rnorm(200, sd = 0.2)
  r <- multiscale_test(y, x, g, n_sim = 99, seed = 1, progress = FALSE)
  shown <- ns$format_bandwidths(r, r$bandwidths)
  expect_false(anyDuplicated(shown) > 0)
  # three significant digits, plain
  expect_true(all(nchar(gsub("[^0-9]", "", sub("^0\\.0*", "", shown))) <= 3))
  expect_match(capture.output(print(r)), sprintf("from %s to %s$", shown[1L], shown[length(shown)]), all = FALSE,
               fixed = FALSE)
  listed <- capture.output(summary(r))
  for (s in shown) expect_true(any(grepl(sprintf("^ *%s ", s), listed)), label = s)
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 7, 7, units = "in", res = 72)
  drawn <- ns$draw_test_plot(r, NULL, NULL, TRUE, NULL, 6L, quote(plot()))
  grDevices::dev.off()
  unlink(file)
  expect_true(all(drawn$maps[[1L]]$bandwidth_labels %in% shown))
  expect_true(sub(".*bandwidth ", "", drawn$curves$title$text) %in% shown)
})
