#!/usr/bin/env Rscript
# Where the bootstrap misjudges "Earthquake /3": the law of the data's
# normalised differences over the benchmark's random row splits (the exact
# null law of these data: the labels are exchangeable) against the law the
# bootstrap gives them, position by position. For each of the first `reps`
# splits (benchmark.R's seeds, its 48th scenario): the data's normalised
# difference of every pair at every compared position, and the same on
# `boot` resamples of the package's own bootstrap (its set-up and
# multipliers, drawn by its library from per-resample keys; the resamples'
# statistic computed as the data's, by multiscale_test on the resampled
# responses). Compared at the first
# grid point (0.5 km), where the data's statistic mostly peaks, and at the
# others: the mean square, the share beyond 3 in absolute value, and how
# often a position's data value has a p-value of at most 0.05 against that
# position's own resamples (0.05 if the bootstrap's law fits split by split).
# --response=gauss: the same with the responses replaced, for each split, by
# the pilot fit plus Gaussian noise of the residuals' local level (a
# response on which the test holds the level on this design), as a control.
#
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/archive/calibration/earthquake_edge_variance.R [--reps=200] [--boot=40] [--cores=5]
suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})
source(file.path("validation", "script_options.R"))
reps <- as.integer(option("reps", 200))
boot <- as.integer(option("boot", 40))
cores <- as.integer(option("cores", 5))
response <- option("response", "data")
ns <- asNamespace("compareCurves")
RNGkind("L'Ecuyer-CMRG")
source(file.path("validation", "archive", "calibration", "earthquake_data.R"))   # x, y0, n, x01, pilot
local_sd <- sqrt(pmax(ns$local_fit(x01, (y0 - pilot)^2, x01, ns$pilot_bandwidth)$fit, 1e-6))
data_seed <- function(k, r) (20261222L + 7919L * k + 104729L * r) %% .Machine$integer.max

normalised <- function(y, g) {
  t <- suppressWarnings(multiscale_test(y, x, g, n_sim = 19, seed = 1, progress = FALSE))
  v <- t$per_position$normalised
  v[!t$positions] <- NA
  v
}
# `count` resamples of the package's own bootstrap, n x count in the rows'
# order: the library draws their multipliers from two keys per resample
# (drawn here from the session's stream, as block_keys draws them from a
# block's) and returns the responses with their statistics. The library
# takes the rows grouped; each unit's multiplier depends on the key and the
# unit alone, so the rows' order does not change the resamples. (The
# statistics, on a one-point grid, are not used: each resample's normalised
# differences come from multiscale_test, as the data's.)
package_resamples <- function(setup, g, count) {
  o <- order(g)
  grouped <- lapply(setup[c("centre", "scale", "unit")], function(v) v[o])
  keys <- floor(stats::runif(2L * count) * 4294967296)
  out <- ns$bootstrap_statistics(c(grouped, n_units = setup$n_units), keys, x01[o],
                                 tabulate(g), 0.5, 0.1, 0, responses = TRUE)$responses
  out[o, ] <- out
  out
}
one <- function(r) {
  set.seed(data_seed(48L, r))
  g <- sample(rep_len(1:3, n))
  y <- if (response == "gauss") pilot + local_sd * stats::rnorm(n) else y0
  d <- normalised(y, g)
  setup <- ns$bootstrap_setup(y, x01, g)
  set.seed(r)
  resampled <- package_resamples(setup, g, boot)
  b <- vapply(seq_len(boot), function(j) normalised(resampled[, j], g), array(0, dim(d)))
  edge <- slice.index(d, 1L) == 1L
  # each position's own bootstrap p-value of the data's value
  p_pos <- (1 + rowSums(abs(matrix(b, ncol = boot)) >= abs(as.vector(d)))) / (boot + 1)
  summ <- function(v, at, p = NA) {
    keep <- at & !is.na(v)
    c(ms = mean(v[keep]^2), beyond3 = mean(abs(v[keep]) > 3),
      p05 = if (length(p) > 1L) mean(p[keep] <= 0.05) else NA, k = sum(keep))
  }
  be <- array(edge, dim(b))
  rbind(data_edge = summ(d, edge, p_pos), data_rest = summ(d, !edge, p_pos),
        boot_edge = summ(b, be), boot_rest = summ(b, !be))
}
o <- mclapply(seq_len(reps), one, mc.cores = cores)
for (what in c("data_edge", "boot_edge", "data_rest", "boot_rest")) {
  m <- do.call(rbind, lapply(o, function(s) s[what, ]))
  w <- m[, "k"]
  cat(sprintf("%s %-10s values %7d  mean square %.3f  share beyond 3: %.4f%s\n", response, what, sum(w),
              sum(m[, "ms"] * w, na.rm = TRUE) / sum(w), sum(m[, "beyond3"] * w, na.rm = TRUE) / sum(w),
              if (startsWith(what, "data")) sprintf("  positions with own bootstrap p <= 0.05: %.4f",
                                                    sum(m[, "p05"] * w, na.rm = TRUE) / sum(w)) else ""))
}
