#!/usr/bin/env Rscript
# The null maxima (and the pairs' table) of the default test on a few
# designs, for the compareCurves installed in the first library of R_LIBS,
# saved to the file given; run it for two builds and compare the files with
# --compare=A,B. A change meant to leave every result's bits as they were
# (a faster way to draw the multipliers or build the resamples) must give
# identical files. Builds on either side of 930b6a2 (from which the library
# draws the multipliers from per-resample keys, where R drew them before)
# differ by design: compare builds that both draw them the same way.
# Usage, from the root of the repository:
#   R_LIBS=LIB Rscript validation/speed/same_bits.R OUT.rds
#   Rscript validation/speed/same_bits.R --compare=A.rds,B.rds
args <- commandArgs(trailingOnly = TRUE)
cmp <- grep("^--compare=", args, value = TRUE)
if (length(cmp)) {
  f <- strsplit(sub("^--compare=", "", cmp), ",")[[1L]]
  a <- readRDS(f[1L]); b <- readRDS(f[2L])
  same <- vapply(names(a), function(k) identical(a[[k]], b[[k]]), NA)
  print(same)
  if (!all(same) || !identical(names(a), names(b))) quit(status = 1)
  cat("identical on", length(a), "designs\n")
  quit(status = 0)
}
suppressPackageStartupMessages(library(compareCurves))
data_of <- function(groups, n, seed) {
  set.seed(seed)
  x <- runif(groups * n)
  data.frame(y = sin(2 * pi * x) + rnorm(groups * n, sd = 0.4), x = x,
             g = factor(rep(seq_len(groups), each = n)))
}
designs <- list(
  "2x100" = list(data = data_of(2, 100, 1), n_sim = 500),
  "3x500" = list(data = data_of(3, 500, 2), n_sim = 500),
  "10x200, 130 resamples" = list(data = data_of(10, 200, 3), n_sim = 130),
  "2x700" = list(data = data_of(2, 700, 4), n_sim = 260),
  "2x5000" = list(data = data_of(2, 5000, 5), n_sim = 500),
  "unequal 40 + 3000" = list(data = {d <- data_of(2, 1520, 6); d[c(1:40, 1521:3040), ]},
                             n_sim = 210))
out <- lapply(designs, function(d) {
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d$data, n_sim = d$n_sim, seed = 7,
                                        progress = FALSE))
  list(max_corrected = r$null$max_corrected, pairs = r$pairs)
})
# repeated measures: one multiplier per subject (each observation takes its
# unit's); 12, 80 and 1200 subjects (R drew a block's multipliers in one
# call of runif below 1000 units and one resample at a time from there, so
# the designs cover both of its routes)
for (k in c(6L, 40L, 600L)) {
  m <- if (k > 100L) 1200L else 600L
  set.seed(8 + k)
  id <- rep(seq_len(2L * k), each = m / k)
  x <- runif(length(id))
  g <- rep(c("a", "b"), each = length(id) / 2L)
  y <- sin(2 * pi * x) + rnorm(2L * k, sd = 0.3)[id] + rnorm(length(id), sd = 0.2)
  r <- suppressWarnings(multiscale_test(y, x, g, subject = id, n_sim = 150, seed = 3,
                                        progress = FALSE))
  out[[sprintf("subjects 2x%d of %d", k, m / k)]] <-
    list(max_corrected = r$null$max_corrected, pairs = r$pairs)
}
saveRDS(out, args[1L])
