#!/usr/bin/env Rscript
# Why the default test rejects the null splits of nlme::Earthquake
# (accel ~ distance, rows split at random into 3 groups) more often than
# alpha: the same splits and seeds as the benchmark's "Earthquake /3" scenario
# (benchmark.R, real_data_sets.R), with the response replaced by variants that
# keep the design and change one property of the responses at a time:
#   raw      the data
#   neg      the pooled pilot fit minus each residual (the skew mirrored)
#   sym      the pilot fit plus each residual with a random sign, drawn anew
#            for each split (same magnitudes, symmetric)
#   gauss    the pilot fit plus Gaussian noise of the residuals' local sd
#   rough    a rough fit (bandwidth 0.015) plus the same Gaussian noise: a
#            curve as steep at the epicentre as the data
#   log      log(accel)
#   fixed    the pilot fit plus each residual with a random sign drawn once
#            (seed `signs`) and kept for every split: other configurations of
#            the same magnitudes, each calibrated as the data are
# and, for the data, further independent sets of splits (seeds), since one
# set of 1000 gives a rate with a standard error near 0.008.
# For each, the rejection rate at alpha = 0.05 and how often the data's
# statistic has its largest corrected value at the first grid point
# (distance 0.5 km), with the rate among those splits and the others.
#
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/archive/calibration/earthquake_diagnosis.R [--reps=1000] [--cores=5]
suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), commandArgs(TRUE), value = TRUE)
  if (length(hit)) as.numeric(sub(".*=", "", hit[length(hit)])) else default
}
reps <- as.integer(option("reps", 1000))
cores <- as.integer(option("cores", 5))
ns <- asNamespace("compareCurves")
RNGkind("L'Ecuyer-CMRG")

source(file.path("validation", "archive", "calibration", "earthquake_data.R"))   # x, y0, n, x01, pilot
res <- y0 - pilot
local_sd <- sqrt(pmax(ns$local_fit(x01, res^2, x01, ns$pilot_bandwidth)$fit, 1e-6))
rough <- ns$local_fit(x01, y0, x01, 0.015)$fit
# benchmark.R's seed of the k-th scenario's r-th data set; "Earthquake /3" is
# its 48th scenario
data_seed <- function(k, r) (20261222L + 7919L * k + 104729L * r) %% .Machine$integer.max

one <- function(r, variant, base, signs) {
  fixed_signs <- if (variant == "fixed") { set.seed(signs); sample(c(-1, 1), n, TRUE) }
  set.seed(if (base == 0L) data_seed(48L, r) else base + r)
  g <- sample(rep_len(1:3, n))
  y <- switch(variant, raw = y0, fixed = pilot + res * fixed_signs, neg = pilot - res, log = log(y0),
              sym = pilot + res * sample(c(-1, 1), n, TRUE),
              gauss = pilot + local_sd * stats::rnorm(n),
              rough = rough + local_sd * stats::rnorm(n))
  t <- suppressWarnings(multiscale_test(y, x, g, seed = r, progress = FALSE))
  v <- abs(t$per_position$normalised) -
    array(rep(t$corrections, each = dim(t$positions)[1L]), dim(t$positions))
  v[!t$positions] <- -Inf
  at <- which(v == max(v), arr.ind = TRUE)[1L, ]
  c(reject = min(t$pairs$p_value, na.rm = TRUE) <= 0.05, at_edge = at[[1L]] == 1L)
}
runs <- rbind(data.frame(variant = c("raw", "neg", "sym", "gauss", "rough", "log"), base = 0L, signs = 0L),
              data.frame(variant = "fixed", base = 0L, signs = 901:906),
              data.frame(variant = "raw", base = c(3330000L, 5550000L, 7770000L), signs = 0L))
for (i in seq_len(nrow(runs))) {
  o <- do.call(rbind, mclapply(seq_len(reps), one, variant = runs$variant[i],
                               base = runs$base[i], signs = runs$signs[i], mc.cores = cores))
  rate <- mean(o[, "reject"])
  edge <- o[, "at_edge"] == 1
  cat(sprintf("%-6s %-6s seeds %-8s rate %.3f (se %.3f)  maximum at 0.5 km: %.2f, rate there %.3f, elsewhere %.3f\n",
              runs$variant[i], if (runs$signs[i] > 0L) runs$signs[i] else "", if (runs$base[i] == 0L) "bench" else runs$base[i], rate,
              sqrt(rate * (1 - rate) / reps), mean(edge), mean(o[edge, "reject"]),
              mean(o[!edge, "reject"])))
}
