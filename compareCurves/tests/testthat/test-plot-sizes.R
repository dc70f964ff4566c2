# The plot at the sizes readers see it: R's default device (7 x 7 inches),
# the vignette's figures (9 x 3.4) and the README's (1500 x 520 pixels at
# 110 dpi), with 1 to 6 pairs that differ, with and without bands. Each
# title fits its figure, each map's legend lies inside its figure and below
# the map's title, the device holds the panels drawn (the pairs left out
# named in a note), and a pair's band is drawn where it differs most.

ns <- asNamespace("compareCurves")

sizes <- list(r_default = c(7, 7, 72), vignette = c(9, 3.4, 72), readme = c(1500 / 110, 520 / 110, 110))

# k groups on [0, 10], group i raised by a bump of height i - 1 at x = 5:
# every pair differs
raised <- function(k, n = 40) {
  set.seed(k)
  x <- runif(k * n, 0, 10)
  g <- rep(LETTERS[seq_len(k)], each = n)
  data.frame(x, g, y = sin(x / 2) + 1.5 * (match(g, LETTERS) - 1) * exp(-(x - 5)^2 / 2) +
                     rnorm(k * n, sd = 0.3))
}
fits <- lapply(c(one = 2, three = 3, six = 4), function(k)
  suppressWarnings(multiscale_test(y ~ x | g, data = raised(k), n_sim = 99, seed = 1, progress = FALSE,
                                   look = "local")))

drawn_at <- function(size, test, ...) {
  s <- sizes[[size]]
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = s[1L], height = s[2L], units = "in", res = s[3L])
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  ns$draw_test_plot(test, call = quote(plot()), ...)
}
draw <- function(size, test, pairs = NULL, bandwidth = NULL, bands = FALSE)
  drawn_at(size, test, pairs = pairs, bandwidth = bandwidth, bands = bands, col = NULL, max_maps = 6L)

test_that("every title fits, and each map's legend lies inside its figure below the title", {
  for (size in names(sizes)) for (name in names(fits)) for (bands in c(FALSE, TRUE)) {
    label <- sprintf("%s, %s pairs, bands = %s", size, name, bands)
    d <- draw(size, fits[[name]], bands = bands)
    titles <- c(list(d$curves$title), lapply(d$maps, `[[`, "title"), lapply(d$bands, `[[`, "title"))
    for (t in titles) expect_lte(t$width, t$available, label = paste(label, t$text))
    for (m in d$maps) {
      box <- m$inches$legend
      fig <- m$inches$figure
      expect_gte(box[["left"]], fig[["left"]], label = label)
      expect_lte(box[["right"]], fig[["right"]], label = label)
      expect_lte(box[["top"]], m$inches$title_baseline, label = label)
      expect_lte(m$inches$title_baseline, fig[["top"]], label = label)
    }
    # legends of neighbouring maps in one row do not overlap
    rows <- split(d$maps, vapply(d$maps, function(m) round(m$inches$figure[["top"]], 6), 0))
    for (row in rows) if (length(row) > 1L) {
      lr <- vapply(row, function(m) m$inches$legend[c("left", "right")], c(0, 0))
      lr <- lr[, order(lr[1L, ]), drop = FALSE]
      expect_true(all(lr[2L, -ncol(lr)] < lr[1L, -1L]), label = label)
    }
  }
})

test_that("the device holds the panels drawn, and a note names the pairs left out", {
  # maps that fit at 2.6 x 2.5 inches or more a panel, after the curves
  capacity <- c(r_default = 3L, vignette = 2L, readme = 4L)
  expect_identical(vapply(fits, function(r) sum(r$pairs$differ), 0L), c(one = 1L, three = 2L, six = 6L))
  for (size in names(sizes)) for (name in names(fits)) {
    d <- draw(size, fits[[name]])
    n_differ <- sum(fits[[name]]$pairs$differ)
    expect_identical(length(d$maps), min(n_differ, capacity[[size]]), label = paste(size, name))
    expect_lte(prod(d$layout$dims), floor(sizes[[size]][1L] / 2.6) * floor(sizes[[size]][2L] / 2.5))
    if (length(d$maps) < n_differ)
      expect_match(d$note, sprintf("%d of the %d differing pairs", length(d$maps), n_differ), fixed = TRUE)
    else expect_null(d$note)
  }
  # with bands, each pair takes two panels: one pair on the vignette's figure
  expect_length(draw("vignette", fits$three, bands = TRUE)$bands, 1L)
})

test_that("a band is drawn where its pair differs most, else at the widest compared bandwidth", {
  r <- fits$three
  v <- ns$pair_positions(r)
  d <- draw("readme", r, bands = TRUE, pairs = 1:2)
  for (i in seq_along(d$bands)) {
    p <- d$shown[i]
    excess <- sweep(abs(matrix(v$normalised[, , p], length(r$grid))), 2L, r$corrections)
    excess[!matrix(v$positions[, , p], length(r$grid))] <- NA
    expect_identical(d$bands[[i]]$bandwidth, col(excess)[which.max(excess)])
  }
  # a pair that does not differ: the widest bandwidth at which it is compared
  same <- suppressWarnings(multiscale_test(y ~ x | g, n_sim = 99, seed = 1, progress = FALSE,
                                           data = transform(raised(2), y = sin(x / 2) + with_seed(12, rnorm(80, sd = 0.3)))))
  expect_false(same$pairs$differ)
  d <- draw("r_default", same, pairs = 1, bands = TRUE)
  compared <- matrix(ns$pair_positions(same)$positions[, , 1L], length(same$grid))
  expect_identical(d$bands[[1L]]$bandwidth, max(which(colSums(compared) > 0)))
  # a bandwidth given is the band's
  expect_identical(draw("r_default", same, pairs = 1, bands = TRUE, bandwidth = same$bandwidths[2])$bands[[1L]]$bandwidth, 2L)
})

test_that("a test that compared nothing says so in the note and in the titles", {
  # the local windows alone compare none of mtcars' cylinders
  nothing <- suppressWarnings(multiscale_test(mpg ~ hp | cyl, data = mtcars, n_sim = 99, seed = 1,
                                              progress = FALSE, look = "local"))
  expect_false(any(nothing$pairs$comparable))
  d <- draw("r_default", nothing)
  expect_match(d$note, "no pair is comparable anywhere", fixed = TRUE)
  d <- draw("r_default", nothing, pairs = 1, bands = TRUE)
  expect_match(d$maps[[1L]]$title$text, "4 vs 6: not comparable", fixed = TRUE)
  expect_match(d$bands[[1L]]$title$text, "4 minus 6: not comparable", fixed = TRUE)
  # some pairs not comparable, none differs: the note counts them
  set.seed(3)
  d <- data.frame(x = runif(120, 0, 10), g = rep(c("A", "B", "C"), each = 40))
  d$x[d$g == "C"] <- 20 + d$x[d$g == "C"]          # group C apart from A and B
  d$y <- sin(d$x / 2) + rnorm(120, sd = 0.3)        # one curve
  partly <- suppressWarnings(multiscale_test(y ~ x | g, data = d, n_sim = 99, seed = 1, progress = FALSE))
  expect_identical(partly$pairs$comparable, c(TRUE, FALSE, FALSE))
  expect_false(any(partly$pairs$differ))
  expect_match(draw("readme", partly)$note, "no pair differs at level 0.05 (2 of 3 pairs not comparable)",
               fixed = TRUE)
})
