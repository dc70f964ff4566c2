# What a result depends on: the data and the seed alone. The same p-values
# and critical value, bit for bit, whatever the order of the group factor's
# levels, the names of the groups and subjects, the order of the rows (rows
# tied in group, x and y but of different subjects included) and the
# number of threads of the system's BLAS.

ns <- asNamespace("compareCurves")
quiet_test <- function(...) suppressWarnings(multiscale_test(..., progress = FALSE))

# Three groups with tied design points, subjects of six observations, and
# rows that repeat another subject's group, x and y.
invariance_data <- function() {
  d <- with_seed(35, data.frame(x = round(runif(180), 2), g = rep(c("a", "b", "c"), each = 60)))
  d$y <- with_seed(36, sin(5 * d$x) + (d$g == "c") * 0.4 * d$x + rnorm(180, sd = 0.4))
  d$id <- paste0("s", rep(1:30, each = 6))
  # subject s2's first two rows copy s1's first two: tied in group, x and y
  d[7:8, c("x", "y")] <- d[1:2, c("x", "y")]
  d
}

# A result by pair, the pair named by its two groups' original names in
# sorted order, so that results under other names and levels line up.
by_pair <- function(r, rename = identity) {
  a <- rename(as.character(r$pairs$group1))
  b <- rename(as.character(r$pairs$group2))
  key <- paste(pmin(a, b), pmax(a, b))
  o <- order(key)
  list(pair = key[o], statistic = r$pairs$statistic[o], p_value = r$pairs$p_value[o],
       critical = r$critical_value)
}

test_that("level order, group names, subject names and row order leave every result", {
  d <- invariance_data()
  new_names <- c(a = "zeta", b = "alpha", c = "mid")
  old_names <- setNames(names(new_names), new_names)
  calls <- list(bootstrap = list(calibration = "bootstrap"),
                gaussian = list(calibration = "gaussian"),
                subjects = list(calibration = "bootstrap", subject = "id"))
  variants <- list(
    levels = function(d) transform(d, g = factor(g, levels = c("c", "a", "b"))),
    group_names = function(d) transform(d, g = new_names[g]),
    subject_names = function(d) transform(d, id = sprintf("p%03d", 100 - as.integer(factor(id)))),
    rows = function(d) d[with_seed(37, sample(nrow(d))), ],
    tied_rows = function(d) d[c(7:8, 1:6, 9:nrow(d)), ])
  for (call in names(calls)) {
    run <- function(data) do.call(quiet_test, c(list(y ~ x | g, data = data, n_sim = 59, seed = 3),
                                                calls[[call]]))
    base <- by_pair(run(d))
    for (v in names(variants)) {
      rename <- if (v == "group_names") function(g) unname(old_names[g]) else identity
      expect_identical(by_pair(run(variants[[v]](d)), rename), base, label = paste(call, v))
    }
  }
})

test_that("the units' multipliers and the canonical order follow the data, not its scale or location", {
  d <- invariance_data()
  g <- factor(d$g)
  o <- ns$canonical_order(d$y, d$x, g, d$id)
  units <- ns$unit_ranks(d$x, d$y, g, d$id)
  for (y in list(d$y + 1000.3, d$y * 3.7, (d$y - 5) / 1e6)) {
    expect_identical(ns$canonical_order(y, d$x, g, d$id), o)
    expect_identical(ns$unit_ranks(d$x, y, g, d$id), units)
  }
  # one unit per subject, numbered 1 to 30; one per row without subjects
  expect_identical(sort(unique(units$unit)), 1:30)
  expect_identical(sort(ns$unit_ranks(d$x, d$y, g)$unit), seq_len(nrow(d)))
  # the two copied rows of different subjects keep their subjects' order
  # whatever the rows' order
  swapped <- c(7:8, 1:6, 9:nrow(d))
  o2 <- ns$canonical_order(d$y[swapped], d$x[swapped], g[swapped], d$id[swapped])
  expect_identical(d$id[swapped][o2], d$id[o])
})

test_that("identical groups give the same result whatever their order", {
  d <- invariance_data()
  twin <- d[d$g == "a", ]
  twin$g <- "twin"
  twin$id <- paste0(twin$id, "t")
  both <- rbind(d, twin)
  flipped <- transform(both, g = factor(g, levels = c("twin", "c", "b", "a")))
  for (args in list(list(), list(subject = "id"))) {
    run <- function(data) do.call(quiet_test, c(list(y ~ x | g, data = data, n_sim = 39, seed = 8),
                                                args))
    expect_identical(by_pair(run(flipped)), by_pair(run(both)))
  }
})

test_that("the Gaussian calibration and subject= give the same bits under 1 and 4 BLAS threads", {
  skip_on_cran()
  rscript <- file.path(R.home("bin"), if (.Platform$OS.type == "windows") "Rscript.exe" else "Rscript")
  skip_if_not(file.exists(rscript), "no Rscript")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(compareCurves)",
    "d <- data.frame(x = rep(seq(0, 1, length.out = 25), 40), id = rep(1:40, each = 25))",
    "set.seed(1); d$g <- rep(c('a', 'b'), each = 500); d$y <- sin(4 * d$x) + rnorm(1000) + rep(rnorm(40), each = 25)",
    "q <- function(...) suppressWarnings(multiscale_test(y ~ x | g, data = d, progress = FALSE, ...))",
    "g <- q(calibration = 'gaussian', n_sim = 300, seed = 2)",
    "s <- q(subject = 'id', n_sim = 99, seed = 2)",
    "n <- simulate_null(default_grid(), default_bandwidths(60), n_groups = 4, n_sim = 200, seed = 4, progress = FALSE)",
    "saveRDS(list(g$pairs, g$critical_value, g$null$max_corrected, s$pairs, s$critical_value, n$max_corrected),",
    "        commandArgs(TRUE)[1])"), script)
  outs <- vapply(c(1, 4), function(threads) {
    out <- tempfile(fileext = ".rds")
    status <- system2(rscript, c(shQuote(script), shQuote(out)), stdout = FALSE, stderr = FALSE,
                      env = c(paste0("OPENBLAS_NUM_THREADS=", threads),
                              paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))))
    expect_identical(status, 0L)
    out
  }, "")
  one <- readRDS(outs[1L])
  four <- readRDS(outs[2L])
  expect_identical(four, one)
  expect_true(all(is.finite(one[[3L]])) && length(one[[3L]]) == 300L)
})
