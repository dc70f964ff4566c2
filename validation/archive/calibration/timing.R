#!/usr/bin/env Rscript
# Time of the default test against the former default (the modelled noise
# scale of variants.R) at 3 x 500, in one process: on each data set both
# run once untimed (so that neither pays for loading the package's code),
# then alternately, in an order that changes from data set to data set.
# (Since the library draws the default's multipliers from per-resample keys,
# 930b6a2, a variant with another law runs through variants.R's R route,
# which draws its multipliers and builds its responses in R: the ratio then
# includes that route's cost too, not only that of the set-ups, as it did
# in results/timing.txt.)
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/archive/calibration/timing.R [data sets]
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path("validation", "calibration", "variants.R"))
n_sets <- as.integer(c(commandArgs(TRUE), 20)[1L])
sizes <- c(500, 500, 500)
seconds <- function(variant, d, seed) {
  use_variant(variant)
  on.exit(use_variant("default"))
  start <- proc.time()[["elapsed"]]
  multiscale_test(d$y, d$x, d$group, seed = seed, progress = FALSE)
  proc.time()[["elapsed"]] - start
}
times <- t(vapply(seq_len(n_sets), function(r) {
  set.seed(20261225 + r)
  d <- list(x = runif(sum(sizes)), group = rep(seq_along(sizes), sizes))
  d$y <- sin(2 * pi * d$x) + rnorm(length(d$x), sd = 0.5)
  seconds("default", d, r)
  seconds("modelled", d, r)
  if (r %% 2L) {
    a <- seconds("default", d, r)
    b <- seconds("modelled", d, r)
  } else {
    b <- seconds("modelled", d, r)
    a <- seconds("default", d, r)
  }
  c(default = a, former = b)
}, c(default = 0, former = 0)))
cat(sprintf("3 x 500, %d data sets, 500 resamples: default %.3f s, former default %.3f s (means); ratio of means %.2f, median ratio %.2f\n",
            n_sets, mean(times[, "default"]), mean(times[, "former"]),
            mean(times[, "default"]) / mean(times[, "former"]),
            stats::median(times[, "default"] / times[, "former"])))
