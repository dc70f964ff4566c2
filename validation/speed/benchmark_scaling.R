#!/usr/bin/env Rscript
# How the default test's time grows with the data, what the functions on its
# result cost after it, and what a future multisession plan gains. A
# benchmark, not a test: it asserts nothing and prints three tables (elapsed
# seconds, medians of repeated runs; ratios from this one run).
#
# Usage, from the root of the repository, after installing the package:
#   tools/install-r-package.sh build/R-library
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/speed/benchmark_scaling.R \
#     [--out=FILE] [--largest=100000] [--steps=4] [--workers=3]
# validation/speed/run_benchmark.sh runs it after benchmark_test.R.
#
#   - ladder: 2 groups of n, n log-spaced from 100 to --largest with --steps
#     sizes per decade: the default test and one multiscale_stat call over
#     the test's positions on the same data, and how much each rose from the
#     size before (against the ratio of the sizes);
#   - after the test at the largest size: position_stats, regions, confint
#     and plot (to a PNG file, one pair with its band) against the test;
#   - 2 x 5000: the test on --workers local workers of a future plan, as
#     multisession makes them and with no-delay sockets, against the
#     sequential plan, in alternating runs, and whether all give the same
#     result.
# Everything but the multisession runs in this one process (workers = 1);
# OPENBLAS_NUM_THREADS=1 keeps the BLAS on one thread.
#
# Data: x uniform on [0, 1], sin(2 pi x) plus normal noise of sd 0.4; the
# second group has a bump of 0.3 around x = 0.6, so that at large sizes the
# pair differs and regions and the maps have something to show.

suppressPackageStartupMessages(library(compareCurves))
ns <- asNamespace("compareCurves")
args <- commandArgs(trailingOnly = TRUE)
source(file.path("validation", "script_options.R"))   # script_dir (its own option() below)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit)) sub(sprintf("^--%s=", name), "", hit[1L]) else default
}
out_file <- option("out", "")
largest <- as.numeric(option("largest", "100000"))
steps <- as.numeric(option("steps", "4"))
multisession_workers <- as.integer(option("workers", "3"))

simulate_data <- function(n, seed) {
  set.seed(seed)
  x <- runif(2 * n)
  group <- factor(rep(c("a", "b"), each = n))
  y <- sin(2 * pi * x) + 0.3 * (group == "b") * exp(-(x - 0.6)^2 / 0.005) + rnorm(2 * n, sd = 0.4)
  data.frame(y = y, x = x, group = group)
}

# Median elapsed time of repeated runs: at least one, until `min_total`
# seconds have been spent or `max_runs` runs are done. A call shorter than
# 50 ms is run as often as fills 50 ms in each run, against the clock's
# millisecond resolution.
timed <- function(f, min_total = 1, max_runs = 5L) {
  first <- system.time(f())[["elapsed"]]
  reps <- if (first < 0.05) ceiling(0.05 / max(first, 1e-4)) else 1
  times <- if (reps == 1) first else double()
  while (sum(times) * reps < min_total && length(times) < max_runs)
    times <- c(times, system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps)
  stats::median(times)
}
fresh <- function() if (exists("cache_clear", ns)) ns$cache_clear()
run_test <- function(d) {
  fresh()
  suppressWarnings(multiscale_test(y ~ x | group, data = d, seed = 1L, progress = FALSE))
}
source(file.path(script_dir, "stat_call.R"))

# The build measured: the repository's commit (and whether its
# package had changes), and how the resamples took their residual variances.
git <- function(...) tryCatch(system2("git", c("-C", shQuote(script_dir), ...), stdout = TRUE,
                                      stderr = FALSE), error = function(e) character(), warning = function(w) character())
commit <- git("rev-parse", "--short", "HEAD")
branch <- git("rev-parse", "--abbrev-ref", "HEAD")
dirty <- length(git("status", "--porcelain", "--untracked-files=no", "--", "../../compareCurves")) > 0L
build <- if (length(commit)) sprintf("commit %s (%s)%s", commit, branch,
                                     if (dirty) " with uncommitted changes to the package" else "") else "unknown commit"
variances <- if (exists("refit_limit", ns))
  sprintf("resamples re-estimate the residual variances up to %d per group, keep the data's above",
          ns$refit_limit) else "resamples re-estimate the residual variances at every size"

# The ladder.
sizes <- unique(round(100 * 10^(seq(0, log10(largest / 100), by = 1 / steps))))
ladder <- list()
kept <- NULL
for (s in seq_along(sizes)) {
  n <- sizes[s]
  message("ladder: 2 x ", n)
  d <- simulate_data(n, seed = 2000L + s)
  # a run of a second or more counts alone; shorter ones are repeated
  t_test <- system.time(r <- run_test(d))[["elapsed"]]
  if (t_test < 1) t_test <- timed(function() run_test(d))
  t_stat <- timed(stat_call(d, r))
  ladder[[s]] <- data.frame(n = n, test = t_test, stat = t_stat)
  if (s == length(sizes)) kept <- list(d = d, r = r, test = t_test)
}
ladder <- do.call(rbind, ladder)

# After the test at the largest size.
message("after the test at 2 x ", sizes[length(sizes)])
r <- kept$r
png_file <- tempfile(fileext = ".png")
after <- c(
  position_stats = timed(function() position_stats(r)),
  regions = timed(function() regions(r)),
  `regions, combined` = timed(function() regions(r, combine = TRUE)),
  confint = timed(function() confint(r)),
  plot = timed(function() {
    grDevices::png(png_file, 1500, 500)
    on.exit(grDevices::dev.off())
    plot(r, pairs = 1, bands = TRUE)
  }))
unlink(png_file)

# future multisession against sequential at 2 x 5000, in runs that
# alternate (sequential, multisession, multisession with no-delay sockets,
# ...), medians of five. The plans are future's cluster plan over local
# workers made by parallelly::makeClusterPSOCK, which is what
# plan(multisession) makes; made once, they are kept while the runs
# alternate. The second set of workers is made after options(socketOptions =
# "no-delay") in this session, so that this side of their sockets sends
# small packets at once (see docs/performance-r.md).
message("multisession at 2 x 5000")
d <- simulate_data(5000L, seed = 3000L)
local_workers <- function(no_delay) {
  if (no_delay) {
    old <- options(socketOptions = "no-delay")
    on.exit(options(old))
  }
  parallelly::makeClusterPSOCK(multisession_workers, rscript_libs = .libPaths())
}
plans <- list(multisession = local_workers(FALSE), no_delay = local_workers(TRUE))
future::plan(future::sequential)
sequential <- run_test(d)
same <- TRUE
for (p in names(plans)) {                 # the workers load the package
  future::plan(future::cluster, workers = plans[[p]])
  spread <- run_test(d)
  same <- same && identical(sequential$pairs, spread$pairs) &&
    identical(sequential$null$max_corrected, spread$null$max_corrected)
}
times <- matrix(NA_real_, 5L, 3L, dimnames = list(NULL, c("sequential", names(plans))))
for (r in seq_len(nrow(times))) {
  future::plan(future::sequential)
  times[r, "sequential"] <- system.time(run_test(d))[["elapsed"]]
  for (p in names(plans)) {
    future::plan(future::cluster, workers = plans[[p]])
    times[r, p] <- system.time(run_test(d))[["elapsed"]]
  }
}
future::plan(future::sequential)
for (cl in plans) parallel::stopCluster(cl)
t_sequential <- stats::median(times[, "sequential"])
t_multisession <- stats::median(times[, "multisession"])
t_no_delay <- stats::median(times[, "no_delay"])

f3 <- function(v) ifelse(v < 0.01, formatC(v, digits = 2, format = "g"), formatC(v, digits = 3, format = "f"))
f2 <- function(v) formatC(v, digits = 2, format = "f")
rise <- function(v) c(NA, v[-1L] / v[-length(v)])
size_ratio <- rise(ladder$n)
lines <- c(
  sprintf("Build: %s; %s. BLAS: `%s`; OPENBLAS_NUM_THREADS=%s; R %s; %s",
          build, variances, sessionInfo()$BLAS, Sys.getenv("OPENBLAS_NUM_THREADS", "(unset)"),
          getRversion(), format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")),
  "",
  "| data | default test | one multiscale_stat | test / statistic | test less statistic | test rose | statistic rose | sizes rose |",
  "|---|---|---|---|---|---|---|---|",
  with(ladder, sprintf("| 2 x %s | %s | %s | %s | %s | %s | %s | %s |",
                       formatC(n, big.mark = ",", format = "d"), f3(test), f3(stat), f2(test / stat), f3(test - stat),
                       ifelse(is.na(rise(test)), "", f2(rise(test))),
                       ifelse(is.na(rise(stat)), "", f2(rise(stat))),
                       ifelse(is.na(size_ratio), "", f2(size_ratio)))),
  "",
  sprintf("| after the test at 2 x %s (%s s) | time | / test |", formatC(sizes[length(sizes)], big.mark = ",", format = "d"),
          f3(kept$test)),
  "|---|---|---|",
  sprintf("| %s | %s | %s |", names(after), f3(after), formatC(after / kept$test, digits = 2, format = "g")),
  "",
  "| 2 x 5000 | sequential | multisession, %d workers | speed-up | with no-delay sockets | speed-up | same result |",
  "|---|---|---|---|---|---|---|",
  sprintf("| | %s | %s | %s | %s | %s | %s |", f3(t_sequential), f3(t_multisession),
          f2(t_sequential / t_multisession), f3(t_no_delay), f2(t_sequential / t_no_delay), same))
lines[length(lines) - 2L] <- sprintf(lines[length(lines) - 2L], multisession_workers)
writeLines(lines)
if (nzchar(out_file)) writeLines(lines, out_file)
