# The test's results on ordinary data, to compare before and after a change
# that must leave them alone: seeded fits (bootstrap and Gaussian
# calibration, with and without subjects, several sizes and groups) whose
# statistics, p-values, critical values and per-position values are saved
# to FILE, or compared with FILE when it exists (identical() on every
# double: the same bits).
# Usage: R_LIBS=build/R-library Rscript validation/robustness/bits_check.R FILE
suppressPackageStartupMessages(library(compareCurves))
file <- commandArgs(TRUE)[1L]
fits <- list()
for (seed in 1:4) {
  set.seed(seed)
  n <- c(60, 150, 40, 300)[seed]
  k <- c(2, 3, 4, 2)[seed]
  g <- rep(letters[seq_len(k)], each = n)
  x <- runif(n * k)
  y <- sin(2 * pi * x) + 0.4 * (g == "b") * exp(-((x - 0.5) / 0.15)^2) + rnorm(n * k, sd = 0.3)
  d <- data.frame(y, x, g, id = paste0(g, rep(seq_len(n / 5), each = 5)))
  fits[[length(fits) + 1L]] <- multiscale_test(y ~ x | g, data = d, n_sim = 199, seed = seed,
                                               progress = FALSE)
  fits[[length(fits) + 1L]] <- multiscale_test(y ~ x | g, data = d, n_sim = 199, seed = seed,
                                               calibration = "gaussian", progress = FALSE)
  fits[[length(fits) + 1L]] <- multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 99,
                                               seed = seed, progress = FALSE)
}
fits[[length(fits) + 1L]] <- suppressWarnings(multiscale_test(weight ~ Time | Diet, data = ChickWeight,
                                                              n_sim = 199, seed = 1, progress = FALSE))
keep <- lapply(fits, function(r) list(pairs = r$pairs, critical = r$critical_value,
                                      maxima = r$null$max_corrected, per_position = r$per_position,
                                      grid = r$grid, bandwidths = r$bandwidths))
if (file.exists(file)) {
  old <- readRDS(file)
  same <- mapply(identical, old, keep)
  cat(sprintf("%d fits, %d with identical results\n", length(same), sum(same)))
  if (!all(same)) quit(status = 1)
} else {
  saveRDS(keep, file)
  cat(sprintf("%d fits saved to %s\n", length(keep), file))
}
