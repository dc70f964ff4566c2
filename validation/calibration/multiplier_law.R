#!/usr/bin/env Rscript
# The law of the multipliers that the library draws from per-resample keys
# (bootstrap_stat, through bootstrap_statistics with the resamples'
# responses: centre 0 and scale 1, so the responses are the multipliers):
# sign * sqrt(G), G gamma of shape 3 and rate 3, is claimed. On `resamples`
# resamples of `units` units each, keys drawn as block_keys draws them (two
# words from a L'Ecuyer-CMRG stream per resample): the moments (mean 0,
# E v^2 = 1, E v^4 = 4/3), the share of negative signs, Kolmogorov-Smirnov
# distances of v^2 from Gamma(3, 3) and from R's earlier draws
# (-log(u1 u2 u3) / 3 from runif), the correlation of neighbouring units'
# multipliers and squares within a resample, of the same unit's across
# resamples, and of the sign with the magnitude.
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/calibration/multiplier_law.R [--units=2000] [--resamples=2000]
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))
n <- as.integer(option("units", 2000))
B <- as.integer(option("resamples", 2000))
ns <- asNamespace("compareCurves")
RNGkind("L'Ecuyer-CMRG")
set.seed(20261225)
keys <- floor(stats::runif(2L * B) * 4294967296)
setup <- list(centre = rep(0, n), scale = rep(1, n), unit = seq_len(n), n_units = n)
w <- ns$bootstrap_statistics(setup, keys, seq_len(n) / (n + 1), c(n %/% 2, n - n %/% 2), 0.5, 0.1, 0,
                             responses = TRUE)$responses
v <- as.vector(w)
g <- v * v
se <- function(x) stats::sd(x) / sqrt(length(x))
cat(sprintf("%d multipliers (%d resamples of %d units)\n", length(v), B, n))
cat(sprintf("mean %+.5f (s.e. %.5f); E v^2 %.5f (s.e. %.5f, law 1); E v^4 %.5f (s.e. %.5f, law 4/3 = 1.33333)\n",
            mean(v), se(v), mean(g), se(g), mean(g * g), se(g * g)))
cat(sprintf("share negative %.5f (s.e. %.5f)\n", mean(v < 0), sqrt(0.25 / length(v))))
ks <- suppressWarnings(stats::ks.test(g, "pgamma", 3, 3))
cat(sprintf("KS of v^2 against Gamma(3, 3): D = %.5f, p = %.3f\n", ks$statistic, ks$p.value))
set.seed(1)
m <- length(v)
earlier <- -log(stats::runif(m) * stats::runif(m) * stats::runif(m)) / 3
ks2 <- suppressWarnings(stats::ks.test(g, earlier))
cat(sprintf("KS of v^2 against R's earlier draws (as many): D = %.5f, p = %.3f\n", ks2$statistic, ks2$p.value))
lag <- function(a) mean(vapply(seq_len(ncol(a)), function(j) stats::cor(a[-1L, j], a[-n, j]), 0))
cat(sprintf("correlation of neighbouring units, mean over resamples: multipliers %+.5f, squares %+.5f (s.e. about %.5f)\n",
            lag(w), lag(w * w), 1 / sqrt((n - 1) * B)))
across <- mean(vapply(seq_len(n), function(i) stats::cor(w[i, -1L], w[i, -B]), 0))
cat(sprintf("correlation of a unit's multipliers in neighbouring resamples, mean over units: %+.5f (s.e. about %.5f)\n",
            across, 1 / sqrt((B - 1) * n)))
cat(sprintf("correlation of sign and magnitude: %+.5f (s.e. about %.5f)\n", stats::cor(sign(v), abs(v)),
            1 / sqrt(length(v))))
