#!/usr/bin/env Rscript
# The whole-curve look's components, saved per data set so that any
# weighting of them can be judged offline on the very same resamples.
#
# For each alternative of validation/power/scenarios.R (--only, indices as
# benchmark.R takes them) and data sets first, ..., first + reps - 1, the
# alternative and its null twin (power_data(k, r, alternative)), runs
# multiscale_test(look = "both", seed = r) as benchmark.R does (its data
# sets and resamples, to the bit) and keeps:
# - values: the data's components, component x pair (r$whole$component_values);
# - maxima: each component's largest value over the pairs per resample,
#   component x resample (the rows of r$whole$draws before the "effect" rows);
# - p_both: the test's family-wise p-value as installed (its smallest pair
#   p-value), and p_local: the local windows' alone on the same resamples
#   (the smallest p_local).
# A weighting w (named by component) then gives the family-wise p-value
# min(compareCurves:::combine_components(values, maxima, w, 0.05)$p_value);
# weight_grid.R does that for a grid of weightings.
#
# Usage, from the root of the repository, with the package installed:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/component_draws.R \
#     [--reps=300] [--first=1] [--cores=5] [--only=1,2,4,5,6,7,10,11,12,13] [--out=FILE]
# Writes FILE (default build/component-draws-FIRST-LAST.rds, about 70 MB for
# 300 data sets of ten alternatives and their twins): a list with
# `sets`, a data frame (scenario, rep, hypothesis, p_both, p_local), and
# `values`, `maxima`, lists in the rows' order; and `rule`, the installed
# weights.

suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})

source(file.path("validation", "script_options.R"))   # option(), script_dir
reps <- as.integer(option("reps", 300))
first <- as.integer(option("first", 1))
cores <- as.integer(option("cores", 5))
only <- as.integer(strsplit(option("only", "1,2,4,5,6,7,10,11,12,13"), ",")[[1L]])
# under build/, which git ignores: the file is tens of megabytes
out <- option("out", file.path("build", sprintf("component-draws-%d-%d.rds", first, first + reps - 1L)))
source(file.path(script_dir, "scenarios.R"))

one_data_set <- function(r, k, alternative) {
  d <- power_data(k, r, alternative)
  t <- suppressWarnings(multiscale_test(d$y, d$x, d$group, seed = r, progress = FALSE,
                                        look = "both"))
  rule <- names(t$whole$rule)
  smallest <- function(p) if (all(is.na(p))) NA_real_ else min(p, na.rm = TRUE)
  list(p_both = smallest(t$pairs$p_value), p_local = smallest(t$pairs$p_local),
       values = t$whole$component_values[rule, , drop = FALSE],
       maxima = t$whole$draws[rule, , drop = FALSE], rule = t$whole$rule)
}

# the random number generator benchmark.R's run_power_scenarios() sets, so
# that power_data() gives its data sets and the seeds its resamples
RNGkind("L'Ecuyer-CMRG")
sets <- list(); values <- list(); maxima <- list(); rule <- NULL
for (k in only) for (alternative in c(FALSE, TRUE)) {
  start <- proc.time()[["elapsed"]]
  rows <- mclapply(first - 1L + seq_len(reps), function(r)
    try(one_data_set(r, k, alternative), silent = TRUE), mc.cores = cores)
  bad <- vapply(rows, inherits, NA, "try-error")
  if (any(bad)) stop(rows[[which(bad)[1L]]])
  rule <- rows[[1L]]$rule
  sets[[length(sets) + 1L]] <- data.frame(
    scenario = power_scenarios[[k]]$name, rep = first - 1L + seq_len(reps),
    hypothesis = if (alternative) "alternative" else "null",
    p_both = vapply(rows, `[[`, 0, "p_both"), p_local = vapply(rows, `[[`, 0, "p_local"),
    stringsAsFactors = FALSE)
  values <- c(values, lapply(rows, `[[`, "values"))
  maxima <- c(maxima, lapply(rows, `[[`, "maxima"))
  cat(sprintf("[%s] %-40s %-11s %5.0f s\n", format(Sys.time(), "%H:%M:%S"),
              power_scenarios[[k]]$name, if (alternative) "alternative" else "null",
              proc.time()[["elapsed"]] - start))
}
dir.create(dirname(out), recursive = TRUE, showWarnings = FALSE)
saveRDS(list(sets = do.call(rbind, sets), values = values, maxima = maxima, rule = rule), out)
cat("wrote", out, "\n")
