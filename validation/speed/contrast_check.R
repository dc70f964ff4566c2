# The simulated null drawn with G - 1 fields combined by orthonormal
# contrasts (as simulate_null does) against G independent fields per draw:
# the two must agree in distribution, since peak_draw sees only differences
# between groups. 20,000 draws of each at the default grid and bandwidths,
# quantiles of the corrected maxima with their Monte Carlo standard errors
# and a two-sample Kolmogorov-Smirnov test.
# Run: R_LIBS=build/R-library OPENBLAS_NUM_THREADS=1 Rscript validation/speed/contrast_check.R
suppressPackageStartupMessages(library(compareCurves))
ns <- asNamespace("compareCurves")
options(compareCurves.cache = FALSE)
n_draws <- as.integer(Sys.getenv("CONTRAST_DRAWS", "20000"))
seed <- as.integer(Sys.getenv("CONTRAST_SEED", "11"))

# G independent fields per draw, each reduced by peak_draw.
independent_block <- function(block, streams, root, corrections, n_groups, n_sim) {
  restore <- ns$save_rng()
  on.exit(restore())
  count <- min(ns$draws_per_block, n_sim - (block - 1L) * ns$draws_per_block)
  assign(".Random.seed", streams[[block]], envir = globalenv())
  fields <- root %*% matrix(rnorm(ncol(root) * n_groups * count), ncol(root))
  routine <- ns$entry_routine("peak_draw")
  step <- nrow(root) * n_groups
  vapply(seq_len(count), function(d)
    .C(routine, fields[seq_len(step) + (d - 1L) * step], as.integer(n_groups), nrow(root),
       corrections, double(1L), double(1L), NAOK = TRUE)[[6L]], 0)
}

q_se <- function(v, p) sqrt(p * (1 - p) / length(v)) /
  density(v, from = quantile(v, p), to = quantile(v, p), n = 1)$y

cat("| set-up | 90 % contrasts / independent | 95 % | 99 % | SE of a 95 % quantile | KS p-value |\n|---|---|---|---|---|---|\n")
for (s in list(c(2, 100), c(3, 100), c(3, 500), c(10, 200))) {
  G <- s[1]; n <- s[2]
  grid <- default_grid(); bw <- default_bandwidths(n)
  root <- ns$field_factor(grid, bw)$factor
  corr <- as.double(rep(default_corrections(bw), each = length(grid)))
  contrasts <- simulate_null(grid, bw, n_groups = G, n_sim = n_draws, seed = seed, progress = FALSE)$max_corrected
  n_blocks <- ceiling(n_draws / ns$draws_per_block)
  independent <- unlist(ns$run_blocks(n_blocks, list(cluster = NULL, workers = 1L), FALSE,
                                      independent_block, streams = ns$block_streams(seed + 1L, n_blocks),
                                      root = root, corrections = corr, n_groups = G, n_sim = n_draws))
  qa <- quantile(contrasts, c(0.9, 0.95, 0.99)); qb <- quantile(independent, c(0.9, 0.95, 0.99))
  cat(sprintf("| %d groups, n = %d | %s | %s | %s | %.3f | %.2f |\n", G, n,
              sprintf("%.3f / %.3f", qa[1], qb[1]), sprintf("%.3f / %.3f", qa[2], qb[2]),
              sprintf("%.3f / %.3f", qa[3], qb[3]), q_se(contrasts, 0.95),
              suppressWarnings(ks.test(contrasts, independent)$p.value)))
}
