# What the functions on a test's result read from it (the per-position
# values the test keeps), how they take a bandwidth and name positions, and
# what the plot draws where. Small fixtures with few draws.

ns <- asNamespace("compareCurves")

# Groups of n on [0, 10] with a bump in the last group; partial designs by
# squeezing the first group's design.
bumped <- function(groups = 3, n = 40, seed = 1, squeeze = 1) with_seed(seed, {
  x <- runif(groups * n, 0, 10)
  g <- rep(sprintf("g%02d", seq_len(groups)), each = n)
  x[g == "g01"] <- 5 + squeeze * (x[g == "g01"] - 5)
  y <- sin(x / 2) + 1.5 * (g == sprintf("g%02d", groups)) * exp(-(x - 6)^2) + rnorm(groups * n, sd = 0.3)
  data.frame(y = y, x = x, g = g)
})

# The per-position values computed afresh, as the methods computed them
# before the test kept them: one position_values call on the data in the
# test's canonical order, with the test's residual variances.
recomputed <- function(r) {
  d <- r$data
  o <- ns$canonical_order(d$y / d$scale, d$x, d$group)
  sc <- ns$unit_scales(r)
  v <- ns$position_values(matrix(as.double(d$y[o])), d$x01[o], tabulate(d$group, nlevels(d$group)),
                          sc$grid, sc$bandwidths, r$corrections, mask = unname(r$positions),
                          variances = d$variances * d$scale^2)
  v$normalised[!r$positions] <- NA
  v$std_error[!r$positions] <- NA
  list(fit = v$fit, normalised = v$normalised, std_error = v$std_error)
}

test_that("the kept per-position values are the bits of a fresh computation", {
  cases <- list(
    default = list(d = bumped()),
    partial = list(d = bumped(squeeze = 0.4)),
    gaussian = list(d = bumped(groups = 2, n = 60), calibration = "gaussian"),
    given_bandwidths = list(d = bumped(groups = 4, n = 30), bandwidths = c(1.5, 2.5)))
  for (name in names(cases)) {
    case <- cases[[name]]
    r <- suppressWarnings(do.call(multiscale_test, c(list(y ~ x | g, data = case$d, n_sim = 60, seed = 2,
                                                          progress = FALSE), case[-1L])))
    kept <- ns$pair_positions(r)
    fresh <- recomputed(r)
    for (part in names(fresh)) expect_identical(kept[[part]], fresh[[part]], label = paste(name, part))
    # nothing per observation: grid points x bandwidths x groups or pairs
    cells <- length(r$grid) * length(r$bandwidths)
    expect_identical(lengths(r$per_position),
                     c(fit = cells * nlevels(r$data$group), normalised = cells * nrow(r$pairs),
                       std_error = cells * nrow(r$pairs)), label = name)
  }
})

test_that("the data's call with its positions has the statistic's bits; resamples refit by running sums", {
  d <- bumped(groups = 2, n = 50)
  x01 <- d$x / 10
  group <- factor(d$g)
  grid01 <- seq(0.1, 0.9, by = 0.1)
  bw01 <- c(0.1, 0.2)
  positions <- array(TRUE, c(length(grid01), length(bw01), 1L))
  engine <- ns$statistic_engine(x01, group, grid01, bw01, c(0.5, 0.3), positions)
  v <- ns$engine_statistic(engine, matrix(d$y), with_positions = TRUE)
  o <- order(group)
  direct <- ns$resample_statistics(matrix(d$y[o]), x01[o], tabulate(group), grid01, bw01, c(0.5, 0.3),
                                   mask = positions)
  expect_identical(v$stat, direct$stat[, 1L])
  running <- ns$resample_statistics(matrix(d$y[o]), x01[o], tabulate(group), grid01, bw01,
                                    c(0.5, 0.3), mask = positions, variance_mode = 2L)
  # the resamples' calls: a setup without noise resamples the data
  n <- length(d$y)
  still <- list(centre = d$y, scale = numeric(n), unit = seq_len(n), n_units = n)
  expect_identical(ns$engine_resamples(engine, keys = c(1, 2), setup = still), running$stat)
  expect_equal(running$stat, direct$stat, tolerance = 1e-10)
})

test_that("workers is gone from the functions that read the test's values", {
  for (f in list(position_stats, regions, ns$confint.multiscale_test, ns$plot.multiscale_test))
    expect_false("workers" %in% names(formals(f)))
})

test_that("a bandwidth is taken as printed: the nearest one that rounds to the number given", {
  d <- bumped()
  bw <- c(1.2345678, 2.9, 3.1, 3.2000004)
  r <- multiscale_test(y ~ x | g, data = d, grid = seq(2, 8, by = 1), bandwidths = bw, n_sim = 50,
                       seed = 1, progress = FALSE)
  pick <- function(b) ns$choose_bandwidth(r, b, quote(confint()))
  for (case in list(list(1.2345678, 1L), list(1.23, 1L), list(1.2346, 1L), list(2.9, 2L),
                    list(3.2, 4L), list(3.20000, 4L), list(3.2000004, 4L)))
    expect_identical(pick(case[[1]]), case[[2]], label = format(case[[1]], digits = 10))
  # every bandwidth as the refusal lists it is accepted
  err <- tryCatch(confint(r, bandwidth = 5), error = function(e) conditionMessage(e))
  listed <- as.numeric(strsplit(sub(".*\\((.*)\\).*", "\\1", err), ", ")[[1]])
  expect_identical(vapply(listed, pick, 1), as.double(seq_along(bw)))
  expect_identical(confint(r, bandwidth = 3.2), confint(r, bandwidth = r$bandwidths[4]))
  for (case in list(list(3, "could be any of 2.9 and 3.1 and 3.2 as printed: give more digits"),
                    list(1.3, "must be one of the test's bandwidths"),
                    list(3.15, "must be one of the test's bandwidths")))
    expect_error(confint(r, bandwidth = case[[1]]), case[[2]], class = "compareCurves_input_error")
  png_file <- tempfile(fileext = ".png")
  grDevices::png(png_file, 1200, 400)
  on.exit({
    grDevices::dev.off()
    unlink(png_file)
  })
  expect_invisible(plot(r, bandwidth = 3.2, pairs = 1, bands = TRUE))
})

test_that("position_stats names its positions as each number prints alone", {
  d <- bumped()
  d$x <- d$x * 9.5                          # design on [0, 95]
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, grid = c(0, 47.5, 95),
                                        bandwidths = c(12.5, 20), range = c(0, 95), n_sim = 50,
                                        seed = 1, progress = FALSE))
  s <- position_stats(r)
  expect_identical(dimnames(s)$grid, c("0", "47.5", "95"))
  expect_identical(dimnames(s)$bandwidth, c("12.5", "20"))
  expect_identical(s["0", , ], s[1L, , ])
  expect_identical(s["95", "20", "g01 vs g03"], s[3L, 2L, 2L])
  # names stay distinct where seven digits would not tell the numbers apart
  expect_identical(ns$value_names(c(1, 1 + 1e-9, 2)), c("1", "1.000000001", "2"))
})

# The plot's pieces on a device of its own: what plot_curves reports (the
# panel's coordinates, the rug's extent, the legend's box) and the colours
# each panel is given.
on_device <- function(expr, width = 1500, height = 900) {
  png_file <- tempfile(fileext = ".png")
  grDevices::png(png_file, width, height)
  on.exit({
    grDevices::dev.off()
    unlink(png_file)
  })
  expr
}

# The colours that plot() hands to the curves panel and to each map.
colours_drawn <- function(r, ...) {
  seen <- new.env()
  seen$maps <- list()
  suppressMessages({
    trace("plot_curves", where = ns, print = FALSE,
          tracer = bquote(assign("curves", col, envir = .(seen))))
    trace("plot_map", where = ns, print = FALSE,
          tracer = bquote(assign("maps", c(get("maps", envir = .(seen)),
                                           list(col[c(test$pairs$group1[p], test$pairs$group2[p])])),
                                 envir = .(seen))))
  })
  on.exit(suppressMessages({
    untrace("plot_curves", where = ns)
    untrace("plot_map", where = ns)
  }))
  on_device(plot(r, ...))
  as.list(seen)
}

test_that("the rug lies below the panel and leaves the y axis to the data", {
  for (groups in c(2, 30)) {
    d <- bumped(groups = groups, n = 25)
    r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, bandwidths = 3, n_sim = 20, seed = 1,
                                          progress = FALSE))
    on_device({
      graphics::par(mar = c(4.2, 5.2, 4, 1))
      got <- ns$plot_curves(r, levels(r$data$group), stats::setNames(ns$group_colours(groups), levels(r$data$group)),
                            1L, NULL)
    })
    yr <- range(d$y)
    expect_equal(got$usr[3:4], yr + c(-0.04, 0.04) * diff(yr), tolerance = 1e-12)
    expect_lt(got$rug[2L], got$usr[3L])
    # the legend inside the panel, so above the rug
    expect_gte(got$legend$top - got$legend$h, got$usr[3L])
    expect_lte(got$legend$top, got$usr[4L])
  }
})

test_that("a group keeps its colour in every plot of a test, and no two groups share one", {
  d <- bumped(groups = 12, n = 30)
  d$y[d$g %in% c("g11", "g12")] <- d$y[d$g %in% c("g11", "g12")] + 2
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, bandwidths = 3, n_sim = 50, seed = 1,
                                        progress = FALSE))
  all_maps <- colours_drawn(r)
  chosen <- colours_drawn(r, pairs = c("g11 vs g12", "g01 vs g02"))
  expect_identical(chosen$curves, all_maps$curves)
  expect_false(anyDuplicated(all_maps$curves) > 0)
  expect_gt(length(all_maps$maps), 1L)
  for (m in c(all_maps$maps, chosen$maps)) {
    expect_identical(m, all_maps$curves[names(m)])
    expect_false(m[[1]] == m[[2]])
  }
})

test_that("plot draws groups labelled \"\" or NA and a design near the largest double", {
  fit <- function(d) suppressWarnings(multiscale_test(y ~ x | g, data = d, n_sim = 39, seed = 1,
                                                      progress = FALSE))
  d <- bumped()
  d$g <- c(g01 = "", g02 = "g02", g03 = "NA")[d$g]   # an empty cell read as a label
  labelled <- fit(d)
  d <- bumped()
  d$g <- addNA(factor(replace(d$g, d$g == "g03", NA)))   # missing as a group of its own
  missing <- fit(d)
  expect_identical(paste(missing$pairs$group1, missing$pairs$group2), c("g01 g02", "g01 NA", "g02 NA"))
  expect_identical(regions(missing)$higher[regions(missing)$group2 == "NA"][1L], "NA")
  d <- bumped()
  d$x <- 1e300 + d$x * 1.7e307                      # design up to 1.7e308
  huge <- fit(d)
  for (r in list(labelled, missing, huge)) {
    expect_true(any(r$pairs$differ))
    on_device(expect_invisible(plot(r, bands = TRUE)))
  }
  expect_true(all(is.finite(ns$cell_edges(huge$grid, diff(huge$range) / 50))))
})

test_that("the default colours are distinct and dark enough to see on white", {
  luminance <- function(col) {
    v <- grDevices::col2rgb(col) / 255
    v <- ifelse(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055)^2.4)
    colSums(v * c(0.2126, 0.7152, 0.0722))
  }
  for (n in 1:40) {
    col <- ns$group_colours(n)
    expect_identical(length(unique(col)), n)
    expect_true(all(luminance(col) < 0.5), label = sprintf("%d groups", n))
  }
  # the maps' lightest shade of a group stands apart from white (a tenth of
  # the colour, as before, left light orange at 0.92 of white's luminance)
  for (col in ns$group_colours(12))
    expect_true(all(luminance(ns$map_shades(col, 10L)) < 0.85), label = col)
})

test_that("the bandwidth axis title stands clear of the widest tick label", {
  d <- bumped(groups = 2, n = 60)
  d$x <- d$x * 12345.678                    # long labels
  r <- multiscale_test(y ~ x | g, data = d, bandwidths = c(1234.5678, 20012.3456, 30123.4567),
                       n_sim = 20, seed = 1, progress = FALSE)
  on_device({
    graphics::par(mfrow = c(1, 3), mar = c(4.2, 5.2, 4, 1), mgp = c(2.6, 0.8, 0))
    graphics::plot.new()
    a <- ns$bandwidth_axis(r)
    per_line <- graphics::par("mai")[1L] / graphics::par("mar")[1L]
    widest <- max(graphics::strwidth(a$labels, "inches", cex = graphics::par("cex.axis"))) / per_line
    label_line <- graphics::par("mgp")[2L]
  })
  # the title's line lies at least a line beyond the labels' outer edge, and
  # the margin holds it
  expect_gte(a$title_line, label_line + widest + 1)
  expect_gte(a$margin, a$title_line + 1)
  expect_gt(widest, 1)
})

test_that("with many points the panel draws a sample and the curves from all the data", {
  d <- bumped(groups = 2, n = 3000)
  r <- multiscale_test(y ~ x | g, data = d, grid = seq(1, 9, by = 2), bandwidths = c(1, 2), n_sim = 20,
                       seed = 1, progress = FALSE)
  on_device({
    graphics::par(mar = c(4.2, 5.2, 4, 1))
    got <- ns$plot_curves(r, c("g01", "g02"), c(g01 = "red", g02 = "blue"), 1L, NULL)
  })
  expect_lte(got$points, ns$max_points)
  expect_gt(got$points, 0.9 * ns$max_points)
  small <- multiscale_test(y ~ x | g, data = bumped(), bandwidths = 3, n_sim = 20, seed = 1,
                           progress = FALSE)
  on_device(got_small <- ns$plot_curves(small, levels(small$data$group),
                                                 c(g01 = "red", g02 = "blue", g03 = "black"), 1L, NULL))
  expect_identical(got_small$points, 120L)
})
