#!/usr/bin/env Rscript
# How the size of the resampling's blocks shares the default test among the
# workers of a future plan: the whole test at 2 x 5000 (the residual variances
# re-estimated in every resample) and at 2 x 5001 (the data's variances kept,
# so that a call of the library costs little beyond its columns), run in this
# process and on a plan of 3 local workers, with blocks of 100 resamples (the
# package's) and of 25. A benchmark, not a test: it asserts nothing beyond
# the plan's result being the sequential one, and prints elapsed seconds
# (the faster of two interleaved runs) and their ratios, all from one run.
#
# The block size is a constant of the package (resamples_per_block); the
# benchmark sets it in this session and on every worker (a cluster of the
# parallel package under future's cluster plan, which is what a multisession
# plan is), so that the package's own block function runs with it.
#
# Usage, from the root of the repository, after installing the package:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/speed/parallel_blocks.R
# Uses 4 processes for the plan's runs (this one and 3 workers).

suppressPackageStartupMessages(library(compareCurves))
ns <- asNamespace("compareCurves")
options(compareCurves.cache = FALSE)
workers <- 3L

set_block_size <- function(size) {
  ns <- asNamespace("compareCurves")
  unlockBinding("resamples_per_block", ns)
  assign("resamples_per_block", as.integer(size), envir = ns)
  lockBinding("resamples_per_block", ns)
  invisible(size)
}

simulate_data <- function(n, seed) {
  set.seed(seed)
  x <- runif(2 * n)
  data.frame(y = sin(2 * pi * x) + rnorm(2 * n, sd = 0.4), x = x,
             group = factor(rep(1:2, each = n)))
}

cl <- parallel::makePSOCKcluster(workers)
on.exit(parallel::stopCluster(cl), add = TRUE)
lib <- dirname(system.file(package = "compareCurves"))
invisible(parallel::clusterCall(cl, function(lib) {
  suppressPackageStartupMessages(library(compareCurves, lib.loc = c(lib, .libPaths())))
  Sys.setenv(OPENBLAS_NUM_THREADS = "1")
  NULL
}, lib))
plan_sequential <- function() future::plan(future::sequential)
plan_workers <- function() future::plan(future::cluster, workers = cl, persistent = TRUE)

rows <- list()
for (n in c(5000L, 5001L)) {
  d <- simulate_data(n, 1L)
  for (size in c(100L, 25L)) {
    set_block_size(size)
    invisible(parallel::clusterCall(cl, set_block_size, size))
    run <- function() suppressWarnings(
      multiscale_test(y ~ x | group, data = d, seed = 1, progress = FALSE))
    times <- matrix(NA_real_, 2L, 2L, dimnames = list(NULL, c("sequential", "plan")))
    for (r in 1:2) {
      plan_sequential()
      times[r, "sequential"] <- system.time(alone <- run())[["elapsed"]]
      plan_workers()
      times[r, "plan"] <- system.time(spread <- run())[["elapsed"]]
      stopifnot(identical(alone$pairs, spread$pairs),
                identical(alone$null$max_corrected, spread$null$max_corrected))
    }
    best <- apply(times, 2L, min)
    rows[[length(rows) + 1L]] <- data.frame(
      data = sprintf("2 x %d", n), block = size, blocks = ceiling(500 / size),
      sequential = best[["sequential"]], plan = best[["plan"]],
      ratio = best[["sequential"]] / best[["plan"]])
  }
}
plan_sequential()
table <- do.call(rbind, rows)
cat(sprintf("Default test (500 resamples), sequential and on a plan of %d local workers;", workers),
    "elapsed seconds, the faster of two runs\n\n")
cat("| data | resamples per block | blocks | sequential | plan | sequential / plan |\n")
cat("|---|---|---|---|---|---|\n")
cat(sprintf("| %s | %d | %d | %.2f | %.2f | %.2f |\n", table$data, table$block, table$blocks,
            table$sequential, table$plan, table$ratio), sep = "")
