# Every refusal names its argument and says what is wrong, before anything
# reaches the libraries, which check nothing.

y <- c(0.1, 0.4, 0.3, 0.9, 0.2, 0.6)
x <- c(0.1, 0.3, 0.5, 0.2, 0.6, 0.8)
g <- c(1, 1, 1, 2, 2, 2)
grid <- c(0.3, 0.5)
bw <- c(0.3, 0.5)
corr <- c(0, 0)
draws <- matrix(c(1, 5, 2, 4, 3, 0.5), 3)
d2 <- data.frame(y = sin(1:40) + rep(0:1, each = 20), x = rep(seq(0, 1, length.out = 20), 2),
                 g = rep(c("a", "b"), each = 20))
test <- multiscale_test(y ~ x | g, data = d2, grid = c(0.3, 0.5, 0.7), bandwidths = c(0.2, 0.3),
                        n_sim = 50, seed = 1)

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
  list(quote(multiscale_stat(y, x, c(g, 1), grid, bw, corr)), "`group` must be a grouping vector with one element per observation \\(6\\), not a double of length 7; give group sizes as `sizes`"),
  list(quote(multiscale_stat(y, x, NULL, grid, bw, corr)), "`group` is missing: give a grouping vector as `group`, or the group sizes .* as `sizes`"),
  list(quote(multiscale_stat(y, x, g, grid, bw, corr, sizes = c(3, 3))), "`sizes` cannot be given together with `group`"),
  list(quote(multiscale_stat(y, x, list(3, 3), grid, bw, corr)), "`group` must be a grouping vector .* not a list"),
  list(quote(multiscale_stat(y, x, c(3, 3), grid, bw, corr)), "`group` must be a grouping vector .* give group sizes as `sizes`"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c(4, 1))), "`sizes` group sizes add up to 5, but `y` has 6 observations"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c(7, -1))), "`sizes` holds a negative group size at position 2"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c(2.5, 3.5))), "`sizes` holds a group size that is not a whole number .* at position 1, 2"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c(3, NA))), "`sizes` holds a missing or NaN group size at position 2"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c(3, NaN))), "`sizes` holds a missing or NaN group size at position 2"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c(Inf, 3))), "`sizes` holds a group size that is not a whole number"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c("3", "3"))), "`sizes` must be a numeric vector of group sizes, not a character"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = factor(c(3, 3)))), "`sizes` must be a numeric vector of group sizes, not a factor"),
  list(quote(multiscale_stat(y, x, grid = grid, bandwidths = bw, corrections = corr, sizes = c(2^31, -2^31 + 6))), "`sizes` holds a negative group size"),
  list(quote(multiscale_stat(y, x, g, bandwidths = bw, corrections = corr)), "`grid` is missing"),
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
  list(quote(peak_draw(draws, c("0", "0", "0"))), "`corrections` must be a numeric vector, not a character"),
  # multiscale_test: the formula, the data and every option, before any
  # arithmetic on them
  list(quote(multiscale_test(y ~ x + g | g, data = d2)), "`formula` .* its design part `x \\+ g` is not one variable"),
  list(quote(multiscale_test(y ~ x | g + x, data = d2)), "`formula` .* its group part `g \\+ x` is not one variable; to cross factors, write interaction"),
  list(quote(multiscale_test(y ~ x | x, data = d2)), "`formula` .* `x` is both the design and the group"),
  list(quote(multiscale_test(y ~ x, data = d2)), "`formula` must have the form `response ~ design \\| group`: `y ~ x` has no `\\| group` part"),
  list(quote(multiscale_test(y ~ z | g, data = d2)), "`formula` cannot be evaluated on `data`: object 'z' not found"),
  list(quote(multiscale_test(y ~ x | g, data = 1)), "`data` must be a data frame, a list or an environment, not a double"),
  list(quote(multiscale_test(y ~ x | g, data = d2, subset = w > 1)), "`subset` cannot be applied: object 'w' not found"),
  list(quote(multiscale_test(y ~ x | g, data = d2, na.action = "no_such_function")), "`na.action` must be a function"),
  list(quote(multiscale_test(y ~ x | g, data = transform(d2, y = replace(y, 3, NA)), na.action = na.fail)), "`na.action` refused the data: missing values in object. Use na.action = na.omit"),
  list(quote(multiscale_test(y ~ x | g, data = d2, subset = g == "a")), "`group` must hold at least two groups to compare, but holds only \"a\""),
  list(quote(multiscale_test(y ~ x | g, data = transform(d2, x = ifelse(g == "b", 0.5, x)))), "`x` takes a single value in group \"b\": a group's curve needs at least two distinct design points"),
  # a response of dates, times or durations, a design of factor codes or
  # text, with the conversion to numbers; a design wider than the largest
  # double; a group per observation
  list(quote(multiscale_test(y ~ x | g, data = transform(d2, y = as.Date("2020-01-01") + 100 * y))), "`y` must be a numeric vector, not a Date: give as.numeric\\(y\\), the days since 1970-01-01"),
  list(quote(multiscale_test(as.POSIXct("2020-01-01", tz = "UTC") + 3600 * d2$y, d2$x, d2$g)), "`y` must be a numeric vector, not a POSIXct: give as.numeric\\(y\\), the seconds since 1970-01-01 UTC"),
  list(quote(multiscale_test(as.difftime(d2$y, units = "days"), d2$x, d2$g)), "`y` must be a numeric vector, not a difftime: give as.numeric\\(y, units = \"days\"\\)"),
  list(quote(multiscale_test(y ~ x | g, data = transform(d2, x = factor(round(x, 1))))), "`x` must be a numeric vector, not a factor: a factor's codes are not its values; give as.numeric\\(as.character\\(x\\)\\)"),
  list(quote(multiscale_test(as.character(d2$y), d2$x, d2$g)), "`y` must be a numeric vector, not a character: give as.numeric\\(y\\) if it holds numbers written as text"),
  list(quote(multiscale_test(y ~ x | g, data = transform(d2, x = (2 * x - 1) * 1e308))), "`x` spans -1e\\+308 to 1e\\+308, an interval wider than the largest double: rescale the design"),
  list(quote(multiscale_test(y ~ x | g, data = d2, range = c(-1e308, 1e308))), "`range` spans -1e\\+308 to 1e\\+308, an interval wider than the largest double"),
  list(quote(multiscale_test(y ~ x | x2, data = transform(d2, x2 = x + 0.001 * seq_along(x)))), "`x` takes a single value in groups \"0.001\", .* \\(40 in all\\): .* Every group holds one observation: is `group` the grouping variable\\?"),
  list(quote(multiscale_test(replace(d2$y, 4, NA), d2$x, d2$g)), "`y` holds a missing, NaN or infinite value at position 4: drop those observations, or use the formula method, whose na.action = na.omit drops them"),
  list(quote(multiscale_test(y ~ x | g, data = transform(d2, y = replace(y, 4, Inf)))), "`y` holds a missing, NaN or infinite value at position 4: drop those observations \\(an infinite value is not missing: na.omit keeps it\\)$"),
  list(quote(multiscale_test(d2$y, d2$x, replace(d2$g, 2, NA))), "`group` holds NA .* at position 2: drop those observations"),
  list(quote(multiscale_test(d2$y, d2$x, addNA(factor(replace(d2$g, 1, "NA"), levels = c("a", "b", "NA"))))), "`group` has both the level NA \\(from addNA\\) and the level \"NA\": rename one of them"),
  list(quote(multiscale_test(y ~ x | g, data = d2, bandwidths = "0.2")), "`bandwidths` must be a numeric vector, not a character"),
  list(quote(multiscale_test(y ~ x | g, data = d2, bandwidths = c(0.2, -1))), "`bandwidths` must be positive, but is not at position 2"),
  list(quote(multiscale_test(y ~ x | g, data = d2, grid = list(0.5))), "`grid` must be a numeric vector, not a list"),
  list(quote(multiscale_test(y ~ x | g, data = d2, grid = double())), "`grid` is empty"),
  list(quote(multiscale_test(y ~ x | g, data = d2, corrections = "1")), "`corrections` must be a numeric vector, not a character"),
  list(quote(multiscale_test(y ~ x | g, data = d2, alpha = "0.05")), "`alpha` must be a single number strictly between 0 and 1"),
  list(quote(multiscale_test(y ~ x | g, data = d2, calibration = "wild")), "`calibration` must be one of \"bootstrap\" or \"gaussian\""),
  list(quote(multiscale_test(y ~ x | g, data = d2, n_sim = "100")), "`n_sim` must be a single whole number, at least 1"),
  list(quote(multiscale_test(y ~ x | g, data = d2, seed = 1.5)), "`seed` must be NULL or a single whole number"),
  list(quote(multiscale_test(y ~ x | g, data = d2, range = "0, 1")), "`range` must be a numeric vector, not a character"),
  list(quote(multiscale_test(y ~ x | g, data = d2, range = c(1, 0))), "`range` must be two numbers, the lower end first"),
  list(quote(multiscale_test(y ~ x | g, data = d2, null = list())), "`null` must be the result of simulate_null"),
  list(quote(multiscale_test(y ~ x | g, data = d2, workers = 0)), "`workers` must be a single whole number, at least 1"),
  list(quote(multiscale_test(y ~ x | g, data = d2, cluster = 2)), "`cluster` must be a cluster made by the parallel package"),
  list(quote(multiscale_test(y ~ x | g, data = d2, progress = "yes")), "`progress` must be TRUE or FALSE"),
  list(quote(multiscale_test(y ~ x | g, data = d2, nsim = 10)), "`nsim` is not an argument of multiscale_test \\(did you mean `n_sim`\\?\\)"),
  # the defaults
  list(quote(default_grid("50")), "`n` must be a single whole number, at least 1"),
  list(quote(default_grid(0)), "`n` must be a single whole number, at least 1"),
  list(quote(default_bandwidths("100")), "`n_obs` must be a single positive number"),
  list(quote(default_bandwidths(100, number = 2.5)), "`number` must be a single whole number"),
  list(quote(default_bandwidths(100, largest = NA)), "`largest` must be a single positive number"),
  list(quote(default_bandwidths(100, smallest = 0.5)), "`smallest` \\(0.5\\) must not exceed `largest` \\(0.25\\)"),
  list(quote(default_bandwidths()), "`n_obs` is missing"),
  list(quote(bandwidth_ladder("0.1")), "`h` must be a single positive number"),
  list(quote(bandwidth_ladder(0.1, largest = -1)), "`largest` must be a single positive number"),
  list(quote(default_corrections("0.1")), "`bandwidths` must be a numeric vector, not a character"),
  list(quote(default_corrections(c(0.1, 0))), "`bandwidths` must be positive, but is not at position 2"),
  # simulate_null
  list(quote(simulate_null(grid, bandwidths = "0.2", n_groups = 2)), "`bandwidths` must be a numeric vector, not a character"),
  list(quote(simulate_null(grid, bw, n_groups = 1)), "`n_groups` must be a single whole number, at least 2"),
  list(quote(simulate_null("0.5", bw, n_groups = 2)), "`grid` must be a numeric vector, not a character"),
  # the functions on a test's result
  list(quote(position_stats(list())), "`object` must be the result of multiscale_test\\(\\), not a list"),
  list(quote(confint(test, workers = 2)), "`workers` is not an argument of confint"),
  list(quote(regions(1)), "`object` must be the result of multiscale_test\\(\\), not a double"),
  list(quote(regions(structure(test[setdiff(names(test), "per_position")], class = "multiscale_test"))),
       "`object` lacks the per-position values that tests keep since this version: run it again with update\\(\\)"),
  list(quote(plot(structure(test[setdiff(names(test), "per_position")], class = "multiscale_test"))),
       "`x` lacks the per-position values"),
  list(quote(regions(test, pairs = "a vs c")), "`pairs` must name pairs of this test as \"A vs B\" \\(here \"a vs b\"\\) or give their row numbers in `pairs`, 1 to 1"),
  list(quote(regions(test, pairs = 2)), "`pairs` must name pairs of this test"),
  list(quote(regions(test, combine = NA)), "`combine` must be TRUE or FALSE"),
  list(quote(confint(test, parm = "x vs y")), "`parm` must name pairs of this test"),
  list(quote(confint(test, level = 1.5)), "`level` must be a single number strictly between 0 and 1"),
  list(quote(confint(test, bandwidth = 0.25)), "`bandwidth` must be one of the test's bandwidths \\(0.2, 0.3\\)"),
  list(quote(confint(test, bandwidth = "0.2")), "`bandwidth` must be a single number, one of the test's bandwidths"),
  list(quote(confint(test, lvl = 0.9)), "`lvl` is not an argument of confint"),
  list(quote(plot(test, pairs = 0)), "`pairs` must name pairs of this test"),
  list(quote(plot(test, bandwidth = 1)), "`bandwidth` must be one of the test's bandwidths"),
  list(quote(plot(test, bands = "yes")), "`bands` must be TRUE or FALSE"),
  list(quote(plot(test, max_maps = -1)), "`max_maps` must be a single whole number, at least 0"),
  list(quote(plot(test, bandwidth = 0.26)), "`bandwidth` must be one of the test's bandwidths \\(0.2, 0.3\\)"),
  list(quote(plot(test, col = list("red"))), "`col` must give colours, one per group"),
  list(quote(print(test, digits = "4")), "`digits` must be a single whole number, at least 1"),
  list(quote(print(test, max_pairs = -1)), "`max_pairs` must be a single whole number, at least 0"),
  list(quote(print(summary(test), digits = 0)), "`digits` must be a single whole number, at least 1"),
  # repeated measures
  list(quote(multiscale_test(y ~ x | g, data = transform(d2, id = rep(1:10, 4)), subject = id)), "`subject` \"1\" appears in groups \"a\", \"b\": a subject's observations must all lie in one group \\(10 subjects are in more than one\\)\\. If subjects are numbered within each group, so that a label names different subjects in different groups, give subject = interaction\\(group, subject\\)"),
  list(quote(multiscale_test(d2$y, d2$x, d2$g, subject = 1:3)), "`subject` must be a vector with one subject per observation \\(40 of them\\), not an integer of length 3"),
  list(quote(multiscale_test(d2$y, d2$x, d2$g, subject = replace(rep(1:8, each = 5), 7, NA))), "`subject` holds NA \\(missing subject\\) at position 7"),
  list(quote(multiscale_test(d2$y, d2$x, d2$g, subject = rep(1:4, each = 10))), "`subject` gives groups \"a\", \"b\" fewer than 3 subjects \\(2, 2\\)"),
  list(quote(multiscale_test(rep(d2$y, 4), rep(d2$x, 4), rep(1:8, each = 20), subject = rep(1:16, each = 10))), "`subject` gives groups \"1\", \"2\", \"3\", \"4\", \"5\", ... \\(8 in all\\) fewer than 3 subjects \\(2, 2, 2, 2, 2, ...\\)"),
  list(quote(multiscale_test(y ~ x | g, data = d2, subject = g)), "`subject` `g` is also a variable of the formula"),
  list(quote(multiscale_test(y ~ x | g, data = d2, subject = "nothing")), "`formula` cannot be evaluated on `data`: .*nothing"),
  list(quote(multiscale_test(d2$y, d2$x, d2$g, subject = rep(1:8, each = 5), calibration = "gaussian")), "`subject` goes with the bootstrap calibration")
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
