#!/usr/bin/env Rscript
# Speed of the whole multiscale test beside sm::sm.ancova (with binning) and
# fANCOVA::T.L2 (B = 200), on the same data sets in one run, with the time of
# each piece of the test. A benchmark, not a test: it asserts nothing and
# prints a table of times (seconds, medians of repeated runs) and ratios.
#
# Usage, from the root of the repository, after installing the package:
#   tools/install-r-package.sh build/R-library
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/speed/benchmark_test.R [--out=FILE]
# validation/speed/run_benchmark.sh runs it with the reference BLAS and with
# OpenBLAS and writes validation/speed/results.md.
#
# Each data set has equal curves, sin(2 pi x) with normal noise of sd 0.4 and
# x uniform on [0, 1]. Times are elapsed seconds on one core: the test runs
# with workers = 1, and OPENBLAS_NUM_THREADS=1 keeps OpenBLAS on one thread.

suppressPackageStartupMessages({
  library(compareCurves)
  library(sm)
  library(fANCOVA)
})
ns <- asNamespace("compareCurves")
args <- commandArgs(trailingOnly = TRUE)
out_file <- sub("^--out=", "", grep("^--out=", args, value = TRUE))
boot <- 200L

settings <- data.frame(groups = c(2L, 3L, 10L, 2L), n = c(100L, 500L, 200L, 5000L))

simulate_data <- function(groups, n, seed) {
  set.seed(seed)
  x <- runif(groups * n)
  group <- factor(rep(seq_len(groups), each = n))
  data.frame(y = sin(2 * pi * x) + rnorm(groups * n, sd = 0.4), x = x, group = group)
}

# Median elapsed time of repeated runs: at least one, until a second has been
# spent or five runs are done. `before` runs untimed before each run.
timed <- function(f, before = function() NULL, min_total = 1, max_runs = 5L) {
  times <- double()
  repeat {
    before()
    times <- c(times, system.time(f())[["elapsed"]])
    if (sum(times) >= min_total || length(times) >= max_runs) break
  }
  stats::median(times)
}

# The session cache of nulls and factors emptied, so that a run is fresh.
fresh <- function() if (exists("cache_clear", ns)) ns$cache_clear()

# The calibrations of the installed version, as its generic lists them
# (args(multiscale_test)); versions before the bootstrap have the Gaussian
# null only.
has_calibration <- "calibration" %in% names(formals(multiscale_test))
calibrations <- if (has_calibration) eval(formals(multiscale_test)$calibration) else "gaussian"
default_calibration <- calibrations[1L]

source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "..", "peers.R"))
run_sm <- function(d) peer_sm(d$x, d$y, d$group)
run_tl2 <- function(d) peer_tl2(d$x, d$y, d$group, B = boot)

run_test <- function(d, calibration = NULL, seed = 1L) {
  if (is.null(calibration) || !has_calibration)
    multiscale_test(y ~ x | group, data = d, seed = seed, progress = FALSE)
  else
    multiscale_test(y ~ x | group, data = d, seed = seed, progress = FALSE,
                    calibration = calibration)
}

source(file.path(script_dir, "stat_call.R"))

rows <- list()
for (s in seq_len(nrow(settings))) {
  g <- settings$groups[s]
  n <- settings$n[s]
  d <- simulate_data(g, n, seed = 1000L + s)
  label <- sprintf("%d x %d", g, n)
  message("setting ", label)

  r <- suppressWarnings(run_test(d, "gaussian"))
  t_stat <- timed(stat_call(d, r))
  null <- r$null
  grid01 <- null$grid
  bw01 <- null$bandwidths
  n_sim <- null$n_sim

  # Pieces of the Gaussian null: covariance, eigen factor, draws.
  points <- rep(grid01, length(bw01))
  widths <- rep(bw01, each = length(grid01))
  t_cov <- timed(function() cov_matrix(points, widths, complete = TRUE))
  cov <- cov_matrix(points, widths, complete = TRUE)
  t_eigen <- timed(function() ns$field_root(cov))
  root <- ns$field_root(cov)
  run1 <- list(cluster = NULL, workers = 1L)
  t_draws <- timed(function() {
    n_blocks <- (n_sim + ns$draws_per_block - 1L) %/% ns$draws_per_block
    ns$run_blocks(n_blocks, run1, FALSE, ns$null_block,
                  streams = ns$block_streams(7L, n_blocks), root = root$factor,
                  corrections = as.double(rep(null$corrections, each = length(grid01))),
                  n_groups = g, n_sim = n_sim)
  })

  t_gauss_fresh <- timed(function() suppressWarnings(run_test(d, "gaussian")), before = fresh)
  suppressWarnings(run_test(d, "gaussian"))
  t_gauss_cached <- timed(function() suppressWarnings(run_test(d, "gaussian")))
  # a new seed on a known grid: the factor from the cache, new draws
  next_seed <- 100L
  t_gauss_seed <- timed(function() {
    next_seed <<- next_seed + 1L
    suppressWarnings(run_test(d, "gaussian", seed = next_seed))
  })
  t_default <- if (default_calibration != "gaussian")
    timed(function() suppressWarnings(run_test(d, default_calibration)), before = fresh)
  else NA_real_
  t_sm <- timed(function() run_sm(d))
  t_tl2 <- timed(function() run_tl2(d), min_total = 0, max_runs = 1L)

  rows[[s]] <- data.frame(
    setting = label, positions = length(points), rank = root$summary$rank, n_sim = n_sim,
    stat = t_stat, cov = t_cov, eigen = t_eigen, draws = t_draws,
    gauss_fresh = t_gauss_fresh, gauss_seed = t_gauss_seed, gauss_cached = t_gauss_cached,
    default = t_default, resamples = t_default - t_stat,
    sm = t_sm, tl2 = t_tl2, check.names = FALSE)
}
res <- do.call(rbind, rows)

# The bulk statistic of resamples, where the package has it: 1000 response
# vectors of one 3 x 500 design in one resample_statistics call against as
# many multiscale_stat calls.
bulk_lines <- character()
if (exists("resample_statistics", ns)) {
  d <- simulate_data(3L, 500L, seed = 1002L)
  r <- suppressWarnings(run_test(d, "gaussian"))
  width <- r$range[2L] - r$range[1L]
  o <- order(d$group)
  x01 <- (d$x[o] - r$range[1L]) / width
  grid01 <- (r$grid - r$range[1L]) / width
  bw01 <- r$bandwidths / width
  sizes <- tabulate(d$group)
  set.seed(5)
  ys <- d$y[o] + matrix(rnorm(length(o) * 1000L, sd = 0.1), length(o))
  t_bulk <- tryCatch(timed(function() ns$resample_statistics(ys, x01, sizes, grid01, bw01, r$corrections),
                           min_total = 0, max_runs = 3L), error = function(e) NA_real_)
  g <- d$group[o]
  t_loop <- timed(function() for (j in seq_len(ncol(ys)))
    multiscale_stat(ys[, j], x01, g, grid01, bw01, r$corrections), min_total = 0, max_runs = 1L)
  bulk_lines <- c("",
    "| 3 x 500, 1000 resamples | one resample_statistics call | 1000 multiscale_stat calls | ratio |",
    "|---|---|---|---|",
    sprintf("| | %s | %s | %s |", formatC(t_bulk, digits = 3, format = "f"),
            formatC(t_loop, digits = 3, format = "f"), formatC(t_loop / t_bulk, digits = 1, format = "f")))
}

# The build measured: the repository's commit, and whether its package had
# changes.
git <- function(...) tryCatch(system2("git", c("-C", shQuote(script_dir), ...), stdout = TRUE,
                                      stderr = FALSE), error = function(e) character(), warning = function(w) character())
commit <- git("rev-parse", "--short", "HEAD")
build <- if (length(commit)) sprintf("commit %s (%s)%s", commit, git("rev-parse", "--abbrev-ref", "HEAD"),
                                     if (length(git("status", "--porcelain", "--untracked-files=no", "--", "../../compareCurves")))
                                       " with uncommitted changes to the package" else "") else "unknown commit"
blas <- sessionInfo()$BLAS
f3 <- function(v) ifelse(is.na(v), "n/a", formatC(v, digits = 3, format = "f"))
f1 <- function(v) ifelse(is.na(v), "n/a", formatC(v, digits = 1, format = "f"))
lines <- c(
  sprintf("Build: %s. BLAS: `%s`; OPENBLAS_NUM_THREADS=%s; R %s; default calibration: %s; %s",
          build, blas, Sys.getenv("OPENBLAS_NUM_THREADS", "(unset)"), getRversion(), default_calibration,
          format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")),
  "",
  "| data | positions (rank kept) | draws | one statistic | covariance | eigen | draws | Gaussian, fresh null | Gaussian, new seed | Gaussian, cached null | default test | its resamples | sm.ancova | T.L2, B = 200 |",
  "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
  with(res, sprintf("| %s | %d (%d) | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
                    setting, positions, rank, n_sim, f3(stat), f3(cov), f3(eigen), f3(draws),
                    f3(gauss_fresh), f3(gauss_seed), f3(gauss_cached), f3(default), f3(resamples), f3(sm), f3(tl2))),
  "",
  "| data | T.L2 / default test | default test / sm.ancova | T.L2 / Gaussian fresh | sm.ancova / Gaussian fresh | Gaussian cached / one statistic |",
  "|---|---|---|---|---|---|",
  with(res, sprintf("| %s | %s | %s | %s | %s | %s |", setting, f1(tl2 / default), f1(default / sm),
                    f1(tl2 / gauss_fresh), formatC(sm / gauss_fresh, digits = 2, format = "f"),
                    f1(gauss_cached / stat))),
  bulk_lines)
writeLines(lines)
if (length(out_file)) writeLines(lines, out_file)
