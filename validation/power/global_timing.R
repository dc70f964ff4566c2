#!/usr/bin/env Rscript
# Cost of the library's global components (global_stat) beside the default
# bootstrap at 3 x 500, in one run on one core: per data set the package's
# default test, the default test's one bootstrap_stat call for all 500
# resamples (its design, grid, bandwidths, corrections and positions as the
# test builds them), and global_stat on the same 500 resamples, drawn by
# the library from the same keys (by default every component: the groups'
# lines and their pairwise and global Wald statistics, the L2 distances at
# bandwidths 0.5 and 1, the average differences at 0.5; --components,
# --l2 and --effect choose others), and on the data;
# and bootstrap_global, which gives bootstrap_stat's statistics and those
# components of the same resamples in one call (drawn once).
# Times are the median over `--times` timings of `--inner` calls each (per
# call); ratios are taken within the run.
# Usage: OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/global_timing.R \
#   [--reps=5] [--times=5] [--inner=10] [--components=lines,global,l2,effect]
#   [--l2=0.5,1] [--effect=0.5]
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "scenarios.R"))          # base_curve()
n_reps <- as.integer(option("reps", 5))
n_times <- as.integer(option("times", 5))
n_inner <- as.integer(option("inner", 10))
components <- strsplit(option("components", "lines,global,l2,effect"), ",")[[1L]]
l2_bw01 <- as.numeric(strsplit(option("l2", "0.5,1"), ",")[[1L]])
effect_bw01 <- as.numeric(option("effect", 0.5))
cc <- asNamespace("compareCurves")
RNGkind("L'Ecuyer-CMRG")
median_time <- function(f) {
  median(vapply(seq_len(n_times), function(i) {
    start <- proc.time()[["elapsed"]]
    for (k in seq_len(n_inner)) f()
    (proc.time()[["elapsed"]] - start) / n_inner
  }, 0))
}
rows <- lapply(seq_len(n_reps), function(r) {
  set.seed(1000 + r)
  group <- factor(rep(1:3, each = 500))
  x <- runif(1500)
  y <- base_curve(x) + 0.5 * rnorm(1500)
  o <- cc$canonical_order(y, x, group)
  x01 <- ((x - min(x)) / diff(range(x)))[o]
  group <- group[o]
  y <- y[o]
  grid01 <- cc$default_grid()
  per_pair <- suppressWarnings(cc$pair_bandwidths(x01, group, diff(range(x))))
  bw01 <- per_pair$bandwidths
  corr <- cc$default_corrections(bw01)
  positions <- cc$comparison_mask(x01, group, grid01, bw01, per_pair$use)
  attr(positions, "groups") <- NULL
  sizes <- tabulate(as.integer(group), nlevels(group))
  setup <- cc$bootstrap_setup(y, x01, group)
  a <- cc$bootstrap_arguments(setup, NULL, x01, sizes, grid01, bw01, corr, positions, NULL)
  n_sim <- cc$default_n_sim[["bootstrap"]]
  restore <- cc$save_rng()
  keys <- cc$block_keys(cc$block_streams(r, 1L)[[1L]], n_sim)
  restore()
  c(test = median_time(function() suppressWarnings(
      multiscale_test(y, x, group, seed = r, progress = FALSE))),
    bootstrap_stat = median_time(function() cc$call_bootstrap(a, keys)),
    global_resamples = median_time(function()
      cc$global_statistics(x01, sizes, grid01, setup = setup, keys = keys, l2_bw01 = l2_bw01,
                           effect_bw01 = effect_bw01, components = components)),
    global_data = median_time(function()
      cc$global_statistics(x01, sizes, grid01, y = matrix(y), l2_bw01 = l2_bw01,
                           effect_bw01 = effect_bw01, components = components)),
    bootstrap_global = median_time(function()
      cc$bootstrap_global_statistics(a, keys, l2_bw01 = l2_bw01, effect_bw01 = effect_bw01,
                                     components = components)))
})
m <- colMeans(do.call(rbind, rows))
cat(sprintf("3 x 500, %d data sets, medians of %d timings of %d calls, mean seconds per call:\n",
            n_reps, n_times, n_inner))
cat(sprintf("  components %s, L2 at %s, average differences at %s\n",
            paste(components, collapse = ", "), paste(l2_bw01, collapse = " and "), effect_bw01))
cat(sprintf("  default test %.4f; its bootstrap_stat call (%d resamples) %.4f\n", m[["test"]],
            cc$default_n_sim[["bootstrap"]], m[["bootstrap_stat"]]))
cat(sprintf("  global_stat on the same resamples %.4f (ratio to bootstrap_stat %.3f), on the data %.5f\n",
            m[["global_resamples"]], m[["global_resamples"]] / m[["bootstrap_stat"]],
            m[["global_data"]]))
cat(sprintf("  the test with global_stat added: ratio %.3f to the test alone\n",
            (m[["test"]] + m[["global_resamples"]] + m[["global_data"]]) / m[["test"]]))
cat(sprintf("  bootstrap_global (both in one call) %.4f: ratio %.3f to bootstrap_stat; the test with it instead: ratio %.3f\n",
            m[["bootstrap_global"]], m[["bootstrap_global"]] / m[["bootstrap_stat"]],
            (m[["test"]] - m[["bootstrap_stat"]] + m[["bootstrap_global"]] + m[["global_data"]]) /
              m[["test"]]))
