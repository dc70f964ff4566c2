#!/usr/bin/env Rscript
# An adding form for many groups, measured on its own: the Wald statistic of
# equal straight lines across all groups (the library's global_wald, "global"
# of global_statistics), calibrated on the default test's bootstrap
# resamples with the data's noise levels, as the whole-curve look calibrates
# its pairs' lines. It is a test of all curves equal, with no decision per
# pair, so it is not in the package's rule; this says what it would bring.
# Per alternative of validation/power/scenarios.R (data as benchmark.R draws
# them): its level on the null twins, raw and size-adjusted power at 0.05.
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/power/adding_form.R [--only=13,1,2,6]
#     [--first=1001] [--reps=300] [--cores=5]
suppressPackageStartupMessages({library(compareCurves); library(parallel)})
source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "scenarios.R"))
only <- as.integer(strsplit(option("only", "13,1,2,6"), ",")[[1L]])
first <- as.integer(option("first", 1001))
reps <- as.integer(option("reps", 300))
cores <- as.integer(option("cores", 5))
ns <- asNamespace("compareCurves")
RNGkind("L'Ecuyer-CMRG")   # the data sets as benchmark.R draws them
p_adding <- function(r, k, alternative) {
  d <- power_data(k, r, alternative)
  s <- suppressMessages(suppressWarnings(ns$test_steps(d$y, d$x, d$group, seed = r, progress = FALSE)))
  setup <- ns$bootstrap_setup(s$ys, s$x01, s$group)
  set.seed(r)
  keys <- floor(runif(2 * 499) * 2^32)
  o <- s$engine$order
  y <- if (is.null(o)) s$ys else s$ys[o]
  data <- ns$global_statistics(s$engine$x, s$engine$sizes, s$grid01, y = matrix(y),
                               components = "global")
  star <- ns$global_statistics(s$engine$x, s$engine$sizes, s$grid01, setup = setup, keys = keys,
                               o = o, components = "global", variances = data$variances[, 1L])
  (1 + sum(star$global_wald >= data$global_wald)) / 500
}
for (k in only) {
  runs <- seq(first, length.out = reps)
  alt <- unlist(mclapply(runs, p_adding, k = k, alternative = TRUE, mc.cores = cores))
  null <- unlist(mclapply(runs, p_adding, k = k, alternative = FALSE, mc.cores = cores))
  critical <- stats::quantile(null, 0.05, type = 1)
  cat(sprintf("%s: level %.3f, raw power %.3f, size-adjusted %.3f (%d data sets)\n",
              power_scenarios[[k]]$name, mean(null <= 0.05), mean(alt <= 0.05),
              mean(alt <= critical), reps))
}
