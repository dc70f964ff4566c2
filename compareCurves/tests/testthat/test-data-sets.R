# R's own data sets through the test and every method. Each row says what
# the local look (local windows alone) should make of the design: which
# pairs it cannot compare (none listed: all are) and why. With the
# whole-curve look as well (the default) only pairs whose designs do not
# overlap stay not comparable: those of whole_not_comparable.

halves <- function(d) {
  d$half <- rep(c("odd", "even"), length.out = nrow(d))   # alternate rows
  d
}
data_sets <- list(
  list("airquality", quote(multiscale_test(Ozone ~ Temp | Month, data = airquality)),
       c("5 vs 6", "5 vs 7", "5 vs 8", "6 vs 7"),
       "May is cool and June has 9 observations: those months share too few temperatures with July and August"),
  list("airquality without June", quote(multiscale_test(Ozone ~ Temp | Month, data = airquality,
                                                        subset = Month != 6)),
       c("5 vs 7", "5 vs 8"), "May's temperatures barely reach those of July and August"),
  list("pressure halves", quote(multiscale_test(pressure ~ temperature | half, data = halves(pressure))),
       character(), "interleaved designs of 9 and 10 points: one wide bandwidth"),
  list("mtcars by cylinders", quote(multiscale_test(mpg ~ hp | cyl, data = mtcars)),
       c("4 vs 6", "4 vs 8", "6 vs 8"),
       "horse power ranges of 4, 6 and 8 cylinders hardly meet: nothing to compare, and a result says so"),
  list("mtcars halves", quote(multiscale_test(mpg ~ wt | half, data = halves(mtcars))),
       character(), "two groups of 16"),
  list("Orange", quote(multiscale_test(circumference ~ age | Tree, data = Orange)),
       character(), "five trees measured at the same seven ages"),
  list("Orange reversed", quote(multiscale_test(age ~ circumference | Tree, data = Orange)),
       character(), "seven points per tree at different circumferences"),
  list("CO2", quote(multiscale_test(uptake ~ conc | Type, data = CO2)),
       character(), "seven concentrations with a wide gap at the top"),
  list("ChickWeight", quote(multiscale_test(weight ~ Time | Diet, data = ChickWeight)),
       character(), "twelve measurement days, unequal diets"),
  list("iris", quote(multiscale_test(Sepal.Width ~ Sepal.Length | Species, data = iris)),
       "setosa vs virginica", "setosa's sepals are shorter than nearly all of virginica's"),
  list("cars halves", quote(multiscale_test(dist ~ speed | half, data = halves(cars))),
       character(), "tied speeds"),
  list("faithful halves", quote(multiscale_test(waiting ~ eruptions | half, data = halves(faithful))),
       character(), "two clusters of eruption times"),
  list("ToothGrowth", quote(multiscale_test(len ~ dose | supp, data = ToothGrowth)),
       character(), "three doses: one bandwidth wide enough for them"),
  list("Puromycin", quote(multiscale_test(rate ~ conc | state, data = Puromycin)),
       character(), "six concentrations, 12 and 11 observations"),
  list("Indometh", quote(multiscale_test(conc ~ time | Subject, data = Indometh)),
       character(), "six subjects at the same eleven times"),
  list("trees halves", quote(multiscale_test(Volume ~ Girth | half, data = halves(trees))),
       character(), "16 and 15 trees"),
  list("women halves", quote(multiscale_test(weight ~ height | half, data = halves(women))),
       character(), "8 and 7 points on a nearly exact curve"),
  list("quakes halves", quote(multiscale_test(mag ~ depth | half, data = halves(quakes))),
       character(), "500 points per group, depths in two clusters"),
  list("esoph", quote(multiscale_test(ncases ~ ncontrols | agegp, data = esoph)),
       character(), "six age groups of 15 or 16 rows, skewed designs"))

whole_not_comparable <- list("mtcars by cylinders" = "4 vs 8")

test_that("R's data sets get an answer from the test and from every method", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (case in data_sets) for (look in c("both", "local")) {
    call <- case[[2L]]
    call$n_sim <- 39
    call$seed <- 1
    call$progress <- FALSE
    call$look <- look
    r <- suppressWarnings(eval(call))
    label <- paste(case[[1L]], look)
    pairs <- paste(r$pairs$group1, "vs", r$pairs$group2)
    expected <- if (look == "local") case[[3L]] else
      c(character(), whole_not_comparable[[case[[1L]]]])
    expect_identical(pairs[!r$pairs$comparable], expected, label = label)
    expect_identical(is.na(r$pairs$p_value), !r$pairs$comparable, label = label)
    expect_true(all(is.finite(r$pairs$statistic[r$pairs$positions > 0])), label = label)
    expect_output(print(r), "Multiscale test", label = label)
    expect_output(print(summary(r)), "Quantiles", label = label)
    expect_no_error(plot(r), message = label)
    expect_s3_class(regions(r), "data.frame")
    expect_s3_class(confint(r), "data.frame")
    expect_identical(nrow(generics::tidy(r)), nrow(r$pairs), label = label)
    expect_identical(generics::glance(r)$pairs, nrow(r$pairs), label = label)
    expect_identical(nrow(as.data.frame(r)), nrow(r$pairs), label = label)
  }
})
