#!/usr/bin/env Rscript
# Time of the default test (look = "both": the local windows and the whole
# curve, calibrated together) against the local look alone (look = "local",
# today's test to the bit) at 3 groups x 500 observations with the default
# 500 resamples, in one run on one core: the two calls interleaved on each
# data set, `reps` times (each time five calls of each), and the ratio of
# their medians per data set and over all.
# Usage: OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/look_timing.R
#   [--reps=21] [--sets=5]
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))   # option(), script_dir
reps <- as.integer(option("reps", 21))
sets <- as.integer(option("sets", 5))
el <- function(expr) { start <- proc.time()[["elapsed"]]; force(expr); proc.time()[["elapsed"]] - start }
rows <- lapply(seq_len(sets), function(k) {
  set.seed(100 + k)
  g <- rep(c("a", "b", "c"), each = 500)
  x <- runif(1500)
  y <- sin(2 * pi * x) + 0.2 * (g == "b") + rnorm(1500, sd = 0.5)
  # five calls a measurement, for a resolution finer than the clock's
  run <- function(look) el(for (i in 1:5) multiscale_test(y, x, g, seed = k, progress = FALSE,
                                                           look = look)) / 5
  run("both"); run("local")   # warm-up
  t <- vapply(seq_len(reps), function(i)
    if (i %% 2L) c(local = run("local"), both = run("both"))
    else rev(c(both = run("both"), local = run("local"))), c(local = 0, both = 0))
  data.frame(set = k, local_s = median(t["local", ]), both_s = median(t["both", ]),
             ratio = median(t["both", ]) / median(t["local", ]))
})
tab <- do.call(rbind, rows)
print(tab, digits = 3, row.names = FALSE)
cat(sprintf("all: local %.4f s, both %.4f s (medians of the sets' medians), ratio %.3f\n",
            median(tab$local_s), median(tab$both_s), median(tab$both_s) / median(tab$local_s)))
