#!/usr/bin/env Rscript
# A partial null: groups a and b (50 random design points each) share the
# curve sin(2 pi x), group c has besides a bump of height 1.5
# on |x - 0.5| < 0.2 (noise sd 0.3). How often is the pair a vs b, whose
# curves are equal, declared different: by the default (both looks), by
# the local windows alone, and by the straight lines' and the L2
# distance's own family-wise p-values (at most 0.05)? 200 data sets, 199
# resamples each.
# Usage: OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/partial_null.R
suppressPackageStartupMessages(library(compareCurves))
res <- t(sapply(1:200, function(r) {
  set.seed(r)
  d <- data.frame(x = runif(150), g = rep(c("a", "b", "c"), each = 50))
  d$y <- sin(2 * pi * d$x) + 1.5 * (d$g == "c") * (abs(d$x - 0.5) < 0.2) + rnorm(150, sd = 0.3)
  b <- suppressWarnings(multiscale_test(y ~ x | g, data = d, n_sim = 199, seed = r, progress = FALSE, look = "both"))
  l <- suppressWarnings(multiscale_test(y ~ x | g, data = d, n_sim = 199, seed = r, progress = FALSE, look = "local"))
  p <- b$whole$component_p[, 1]
  c(both = b$pairs$differ[1], local = l$pairs$differ[1], line = p[["line"]] <= 0.05, l2 = p[["l2_0.1"]] <= 0.05)
}))
print(colMeans(res))
