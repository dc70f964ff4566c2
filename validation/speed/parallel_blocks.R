#!/usr/bin/env Rscript
# How the default test shares its resamples among the workers of a future
# plan: the whole test (500 resamples, 20 blocks of 25 shared out as one run
# of consecutive blocks per worker) at 2 x 5000 and 3 x 500, in this process
# and on plans of 2 and 3 local workers, with their ratios, all from one
# run. The plans are future's cluster plan over local workers made by
# parallelly::makeClusterPSOCK, which is what future::multisession makes;
# making them once lets the runs alternate (sequential, then each plan, then
# sequential again, ...) without restarting the workers, so that the ratios
# compare runs made under the same load. The 3 workers come twice: as
# multisession makes them, and made after options(socketOptions =
# "no-delay") in this session, which turns off the delayed sending of small
# packets on this session's side of each worker's socket (about 40 ms per
# future otherwise, see docs/performance-r.md).
#
# A benchmark, not a test: it asserts nothing beyond every plan's result
# being the sequential one, and prints elapsed seconds (medians of the
# interleaved runs) and ratios.
#
# Usage, from the root of the repository, after installing the package:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/speed/parallel_blocks.R [--runs=5]
# Uses 4 processes at most (this one and 3 workers).

suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))   # option(), script_dir
options(compareCurves.cache = FALSE)
runs <- as.integer(option("runs", 5))

simulate_data <- function(groups, n, seed) {
  set.seed(seed)
  x <- runif(groups * n)
  data.frame(y = sin(2 * pi * x) + rnorm(groups * n, sd = 0.4), x = x,
             group = factor(rep(seq_len(groups), each = n)))
}

workers_of <- function(n, no_delay = FALSE) {
  if (no_delay) {
    old <- options(socketOptions = "no-delay")
    on.exit(options(old))
  }
  cl <- parallelly::makeClusterPSOCK(n, rscript_libs = .libPaths())
  invisible(parallel::clusterCall(cl, function() {
    Sys.setenv(OPENBLAS_NUM_THREADS = "1")
    suppressPackageStartupMessages(library(compareCurves))
    NULL
  }))
  cl
}
plans <- list(`2 workers` = workers_of(2L), `3 workers` = workers_of(3L),
              `3 workers, no-delay` = workers_of(3L, no_delay = TRUE))
on.exit(for (cl in plans) parallel::stopCluster(cl), add = TRUE)

rows <- list()
for (setting in list(c(2L, 5000L), c(3L, 500L))) {
  d <- simulate_data(setting[1L], setting[2L], 1L)
  run <- function() suppressWarnings(
    multiscale_test(y ~ x | group, data = d, seed = 1, progress = FALSE))
  future::plan(future::sequential)
  alone <- run()
  for (p in names(plans)) {       # each plan's workers load the package
    future::plan(future::cluster, workers = plans[[p]])
    invisible(run())
  }
  times <- matrix(NA_real_, runs, 1L + length(plans),
                  dimnames = list(NULL, c("sequential", names(plans))))
  for (r in seq_len(runs)) {
    future::plan(future::sequential)
    times[r, "sequential"] <- system.time(run())[["elapsed"]]
    for (p in names(plans)) {
      future::plan(future::cluster, workers = plans[[p]])
      times[r, p] <- system.time(spread <- run())[["elapsed"]]
      stopifnot(identical(alone$pairs, spread$pairs),
                identical(alone$null$max_corrected, spread$null$max_corrected))
    }
  }
  future::plan(future::sequential)
  med <- apply(times, 2L, stats::median)
  rows[[length(rows) + 1L]] <- data.frame(
    data = sprintf("%d x %d", setting[1L], setting[2L]), plan = names(med),
    seconds = med, ratio = med[["sequential"]] / med)
}
table <- do.call(rbind, rows)
cat(sprintf("Default test (500 resamples in 20 blocks of 25), sequential and on plans of local workers; elapsed seconds, medians of %d interleaved runs; R %s, future %s\n\n",
            runs, getRversion(), utils::packageVersion("future")))
cat("| data | plan | seconds | sequential / plan |\n")
cat("|---|---|---|---|\n")
cat(sprintf("| %s | %s | %.3f | %.2f |\n", table$data, table$plan, table$seconds, table$ratio), sep = "")
