# Time of the default test on large groups against one multiscale_stat call
# over the same positions, in one run on one core.
# Usage: OPENBLAS_NUM_THREADS=1 Rscript validation/archive/calibration/large_groups.R [n per group] [groups]
suppressPackageStartupMessages(library(compareCurves))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1L) as.integer(args[1L]) else 50000L
groups <- if (length(args) >= 2L) as.integer(args[2L]) else 2L

set.seed(1)
x <- runif(groups * n)
group <- rep(seq_len(groups), each = n)
y <- sin(2 * pi * x) + rnorm(groups * n, sd = 0.5)

elapsed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - start
}
t_test <- elapsed(r <- multiscale_test(y, x, group, seed = 1, progress = FALSE))
x01 <- (x - r$range[1L]) / diff(r$range)
grid01 <- (r$grid - r$range[1L]) / diff(r$range)
t_stat <- elapsed(multiscale_stat(y, x01, group, grid01, r$bandwidths / diff(r$range),
                                  r$corrections))
cat(sprintf("%d x %d: default test %.1f s (%d resamples), one multiscale_stat call %.1f s, ratio %.1f\n",
            groups, n, t_test, r$n_sim, t_stat, t_test / t_stat))
