#!/usr/bin/env Rscript
# Cost of the prototype's global components at 3 x 500, in one run on one
# core: the package's default test, and the line and cubic Wald and L2
# components (global_prototype.R) on the same 500 resamples, as ratios to
# the package's test.
# Usage: OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/timing.R [--reps=10]
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))   # option(), script_dir
args <- commandArgs(trailingOnly = TRUE)
n_timing <- if (length(grep("^--reps=", args))) as.integer(sub("^--reps=", "", grep("^--reps=", args, value = TRUE))) else 10L
# the prototype's definitions, without its run
src <- readLines(file.path(script_dir, "global_prototype.R"))
src <- src[seq_len(grep("^# -+ the run", src) - 1L)]
commandArgs <- function(trailingOnly = FALSE) if (trailingOnly) character() else
  paste0("--file=", file.path(script_dir, "global_prototype.R"))
eval(parse(text = src))
rm(commandArgs)
RNGkind("L'Ecuyer-CMRG")
rows <- lapply(seq_len(n_timing), function(r) {
  set.seed(1000 + r)
  group <- rep(1:3, each = 500)
  x <- runif(1500)
  y <- base_curve(x) + 0.5 * rnorm(1500)
  el <- function(expr) { start <- proc.time()[["elapsed"]]; force(expr); proc.time()[["elapsed"]] - start }
  package <- el(suppressWarnings(multiscale_test(y, x, group, seed = r, progress = FALSE)))
  # the prototype's pieces on the same resamples (statistics() without the
  # wide-bandwidth engines, whose residual variances at h = 1 are costly)
  g <- factor(group)
  x01 <- (x - min(x)) / diff(range(x))
  idx <- split(seq_along(y), g)
  grid01 <- cc$default_grid()
  bw01 <- suppressWarnings(cc$data_bandwidths(x01, g, 1, NULL))
  setup_s <- el({
    setup <- cc$bootstrap_setup(y, x01, g)
    streams <- cc$block_streams(r, 5L)
    restore <- cc$save_rng()
    Y <- cbind(y, do.call(cbind, lapply(1:5, function(b) {
      assign(".Random.seed", streams[[b]], envir = globalenv())
      setup$centre + setup$scale * matrix(cc$bootstrap_weights(1500 * 100), 1500, 100)
    })))
    restore()
  })
  ms_s <- el({
    pos <- cc$positions_compared(x01, g, grid01, bw01)
    e <- cc$statistic_engine(x01, g, grid01, bw01, cc$default_corrections(bw01), pos)
    max_over_pairs(e(Y))
  })
  s2_s <- el(s2 <- group_sigma2(x01, idx, Y))
  c(package = package, base = setup_s + ms_s, sigma2 = s2_s,
    wald1 = el(wald_stat(x01, idx, Y, s2, 1L)), wald3 = el(wald_stat(x01, idx, Y, s2, 3L)),
    l2_05 = el(l2_stat(x01, idx, Y, s2, grid01, 0.5)))
})
m <- colMeans(do.call(rbind, rows))
cat(sprintf("3 x 500, %d data sets, mean seconds: the package's test %.3f; the prototype's default (resamples and maximum) %.3f\n",
            n_timing, m[["package"]], m[["base"]]))
for (comp in c("wald1", "wald3", "l2_05"))
  cat(sprintf("  + %-6s with the groups' pseudo-residual variances: %.3f s, time ratio to the package's test %.2f\n",
              comp, m[[comp]] + m[["sigma2"]], (m[["package"]] + m[[comp]] + m[["sigma2"]]) / m[["package"]]))
