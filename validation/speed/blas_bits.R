# The bits of tests under other BLAS builds and thread counts: 20 seeded data
# sets (3 groups of 100, subjects of 5 observations), each tested three ways
# (plain bootstrap, subject =, the Gaussian calibration), saved to the file
# named by the first argument. Run it in separate processes and compare:
#   for t in 1 4; do OPENBLAS_NUM_THREADS=$t R_LIBS=build/R-library \
#     Rscript validation/speed/blas_bits.R /tmp/bits-$t.rds; done
#   R_LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack:/usr/lib/R/lib:/usr/lib/x86_64-linux-gnu \
#     R_LIBS=build/R-library Rscript validation/speed/blas_bits.R /tmp/bits-ref.rds
#   Rscript -e 'a <- readRDS("/tmp/bits-1.rds"); identical(a, readRDS("/tmp/bits-4.rds")); identical(a, readRDS("/tmp/bits-ref.rds"))'
# (results: own_linear_algebra.md)
suppressPackageStartupMessages(library(compareCurves))
out <- list()
for (s in 1:20) {
  set.seed(1000 + s)
  d <- data.frame(x = runif(300), g = rep(c("a", "b", "c"), each = 100), id = rep(1:60, each = 5))
  d$y <- sin(5 * d$x) + rnorm(300, sd = 0.4) + rep(rnorm(60, sd = 0.3), each = 5)
  q <- function(...) { r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, progress = FALSE, seed = s, ...)); list(r$pairs$statistic, r$pairs$p_value, r$critical_value) }
  out[[s]] <- list(plain = q(n_sim = 99), subject = q(subject = "id", n_sim = 99), gaussian = q(calibration = "gaussian", n_sim = 200))
}
saveRDS(out, commandArgs(TRUE)[1])
