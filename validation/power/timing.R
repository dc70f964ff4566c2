#!/usr/bin/env Rscript
# Cost of the prototype's global components at 3 x 500, in one run on one
# core: the package's default test, and each component of
# global_prototype.R on the same 500 resamples (with the groups'
# pseudo-residual variances they share), as ratios to the package's test.
# The components are computed in plain R here; the resamples and the
# multiscale maxima are the package's and are not counted again.
# --candidate=a,b,... also gives the ratio of a candidate built from those
# components (the variances counted once).
# Usage: OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/timing.R [--reps=10]
#   [--candidate=gwald1,gwald3,pl2_025]
# slope_h1 / slope_h051 / level_h051: the slope positions at h = 1, at
# h = 0.5 and 1 (t = 0.25, 0.5, 0.75), the level positions on the grid at
# h = 0.5 and 1, each as the prototype adds them to the maximum.
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))   # option(), script_dir
n_timing <- as.integer(option("reps", 10))
candidate <- option("candidate", "")
# the prototype's definitions, without its run
src <- readLines(file.path(script_dir, "global_prototype.R"))
src <- src[seq_len(grep("^# -+ the run", src) - 1L)]
commandArgs <- function(trailingOnly = FALSE) if (trailingOnly) character() else
  paste0("--file=", file.path(script_dir, "global_prototype.R"))
eval(parse(text = src))
rm(commandArgs)
RNGkind("L'Ecuyer-CMRG")
el <- function(expr) { start <- proc.time()[["elapsed"]]; force(expr); proc.time()[["elapsed"]] - start }
rows <- lapply(seq_len(n_timing), function(r) {
  set.seed(1000 + r)
  d <- list(group = rep(1:3, each = 500), x = runif(1500))
  d$y <- base_curve(d$x) + 0.5 * rnorm(1500)
  package <- el(suppressWarnings(multiscale_test(d$y, d$x, d$group, seed = r, progress = FALSE)))
  b <- rebuild(d, r)
  x01 <- b$x01; idx <- b$idx; Y <- b$Y; grid01 <- b$grid01
  s2 <- NULL
  c(package = package,
    sigma2 = el(s2 <- group_sigma2(x01, idx, Y)),
    gwald1 = el(global_wald(x01, idx, Y, s2, 1L)),
    gwald3 = el(global_wald(x01, idx, Y, s2, 3L)),
    sl2_01 = el(l2_pairs(x01, idx, Y, s2, grid01, 0.1)),
    sl2_025 = el(l2_pairs(x01, idx, Y, s2, grid01, 0.25)),
    sl2_05 = el(l2_pairs(x01, idx, Y, s2, grid01, 0.5)),
    pl2_01 = el(pooled_l2(x01, idx, Y, s2, grid01, 0.1)),
    pl2_025 = el(pooled_l2(x01, idx, Y, s2, grid01, 0.25)),
    pl2_05 = el(pooled_l2(x01, idx, Y, s2, grid01, 0.5)),
    slope_h1 = el(position_max(x01, idx, Y, s2, c(0.25, 0.5, 0.75), 1, slope = TRUE)),
    slope_h051 = el(for (h in c(0.5, 1)) position_max(x01, idx, Y, s2, c(0.25, 0.5, 0.75), h,
                                                       slope = TRUE)),
    level_h051 = el(for (h in c(0.5, 1)) position_max(x01, idx, Y, s2, grid01, h,
                                                       slope = FALSE)))
})
m <- colMeans(do.call(rbind, rows))
cat(sprintf("3 x 500, %d data sets, mean seconds: the package's test %.3f; the groups' pseudo-residual variances %.3f\n",
            n_timing, m[["package"]], m[["sigma2"]]))
for (comp in setdiff(names(m), c("package", "sigma2")))
  cat(sprintf("  + %-8s (with the variances): %.3f s, time ratio to the package's test %.2f\n",
              comp, m[[comp]] + m[["sigma2"]], (m[["package"]] + m[[comp]] + m[["sigma2"]]) / m[["package"]]))
# pl2_* and upl2_* at one bandwidth come from one pooled_l2() call
if (nzchar(candidate)) {
  parts <- strsplit(candidate, ",")[[1L]]
  extra <- m[["sigma2"]] + sum(m[parts])
  cat(sprintf("  candidate ms + %s: %.3f s more, time ratio to the package's test %.2f\n",
              paste(parts, collapse = " + "), extra, (m[["package"]] + extra) / m[["package"]]))
}
