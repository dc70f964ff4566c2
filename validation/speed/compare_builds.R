#!/usr/bin/env Rscript
# The default test and one multiscale_stat call on the same data, timed in
# this process for the compareCurves installed in the first library of
# R_LIBS; validation/speed/compare_builds.sh runs it for two installed
# builds in turn (interleaved rounds, the same machine load) and prints
# their ratios. A benchmark, not a test: it asserts nothing.
#
# Usage, from the root of the repository:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=LIB Rscript validation/speed/compare_builds.R \
#     --sizes=3x500,2x5000,2x100000 [--reps=3] [--tl2=3x500,2x5000]
# Prints one line per size: size, the test's median seconds, the statistic's,
# and T.L2's (B = 200) where asked for, or NA.
#
# Data as validation/speed/benchmark_test.R: x uniform on [0, 1], sin(2 pi x)
# plus normal noise of sd 0.4 in every group.
suppressPackageStartupMessages(library(compareCurves))
args <- commandArgs(trailingOnly = TRUE)
source(file.path("validation", "script_options.R"))   # script_dir
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit)) sub(sprintf("^--%s=", name), "", hit[1L]) else default
}
sizes <- strsplit(option("sizes", "3x500,2x5000"), ",")[[1L]]
reps <- as.integer(option("reps", "3"))
tl2_sizes <- strsplit(option("tl2", ""), ",")[[1L]]
source(file.path(script_dir, "stat_call.R"))
source(file.path("validation", "peers.R"))

simulate_data <- function(groups, n, seed) {
  set.seed(seed)
  x <- runif(groups * n)
  group <- factor(rep(seq_len(groups), each = n))
  data.frame(y = sin(2 * pi * x) + rnorm(groups * n, sd = 0.4), x = x, group = group)
}
elapsed <- function(f) system.time(f())[["elapsed"]]
for (size in sizes) {
  gn <- as.numeric(strsplit(size, "x")[[1L]])
  d <- simulate_data(gn[1L], gn[2L], 1)
  run <- function() suppressWarnings(multiscale_test(y ~ x | group, data = d, seed = 1L,
                                                     progress = FALSE))
  r <- run()
  stat <- stat_call(d, r)
  test_times <- vapply(seq_len(reps), function(i) elapsed(run), 0)
  stat_times <- vapply(seq_len(reps), function(i) elapsed(stat), 0)
  tl2 <- if (size %in% tl2_sizes)
    elapsed(function() peer_tl2(d$x, d$y, d$group, B = 200)) else NA
  cat(sprintf("%s %.4f %.4f %.4f\n", size, stats::median(test_times), stats::median(stat_times), tl2))
}
