# The cost of the library's pilot fit and normal draws against the R code
# they replaced, in one run (ratios taken within the run, the replaced code
# put back into the namespace for its half):
# - the pilot fit alone at 3 x 500 and 3 x 20,000 observations: local_fit
#   (prefix sums in R) against pilot_fit;
# - a default test at 3 x 500 (bootstrap, 500 resamples), one worker;
# - the Gaussian null at its default size (a Gaussian-calibrated test at
#   3 x 500: the default grid of 50 points and 8 bandwidths, the default
#   draws, the cache off so that each call simulates afresh): rnorm against
#   field_normals.
# Run: R_LIBS=build/R-library OPENBLAS_NUM_THREADS=1 Rscript validation/speed/pilot_and_normals.R
suppressPackageStartupMessages(library(compareCurves))
ns <- asNamespace("compareCurves")
reps <- as.integer(Sys.getenv("PILOT_REPS", "11"))
options(compareCurves.cache = FALSE)

median_time <- function(f) {
  f()
  median(vapply(seq_len(reps), function(i) system.time(f())[["elapsed"]], 0))
}
own_pilot <- ns$pilot_fit
own_normals <- ns$field_normals
r_pilot <- function(x, y, h) ns$local_fit(x, y, x, h)
# the block's stream is set by block_keys before the draws, as rnorm had it
r_normals <- function(keys, n) stats::rnorm(n)
swap <- function(name, f) {
  unlockBinding(name, ns)
  assign(name, f, envir = ns)
  lockBinding(name, ns)
}
both <- function(name, own, replaced, f) {
  # alternate the two versions rep by rep, so that the machine's load falls on both
  t_own <- t_rep <- numeric(reps)
  f()
  for (i in seq_len(reps)) {
    swap(name, replaced); t_rep[i] <- system.time(f())[["elapsed"]]
    swap(name, own); t_own[i] <- system.time(f())[["elapsed"]]
  }
  c(replaced = median(t_rep), own = median(t_own), ratio = median(t_own) / median(t_rep))
}

set.seed(35)
rows <- list()
for (n in c(500L, 20000L)) {
  x <- sort(runif(3 * n)); y <- sin(6 * x) + rnorm(3 * n)
  t_r <- median_time(function() for (k in 1:20) r_pilot(x, y, 0.1)) / 20
  t_o <- median_time(function() for (k in 1:20) own_pilot(x, y, 0.1)) / 20
  rows[[length(rows) + 1L]] <- c(step = sprintf("pilot fit alone, 3 x %d", n),
                                 replaced = t_r, own = t_o, ratio = t_o / t_r)
}
d <- data.frame(x = runif(1500), g = factor(rep(c("a", "b", "c"), each = 500)))
d$y <- sin(6 * d$x) + rnorm(1500)
rows[[length(rows) + 1L]] <- c(step = "default test, 3 x 500 (bootstrap, 500 resamples)",
  both("pilot_fit", own_pilot, r_pilot,
       function() multiscale_test(y ~ x | g, data = d, seed = 1L, workers = 1L)))
rows[[length(rows) + 1L]] <- c(step = "Gaussian-calibrated test, 3 x 500 (a fresh null each time: covariance, factor, draws, peak_draw)",
  both("field_normals", own_normals, r_normals,
       function() multiscale_test(y ~ x | g, data = d, calibration = "gaussian", seed = 1L,
                                  workers = 1L)))
out <- do.call(rbind, rows)
cat(sprintf("R %s; %s; medians of %d runs, seconds\n\n", getRversion(), Sys.time(), reps))
cat("| step | replaced (R) | library's own | own / replaced |\n|---|---|---|---|\n")
for (i in seq_len(nrow(out)))
  cat(sprintf("| %s | %.4f | %.4f | %.2f |\n", out[i, "step"], as.numeric(out[i, "replaced"]),
              as.numeric(out[i, "own"]), as.numeric(out[i, "ratio"])))
