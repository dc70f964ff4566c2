# The effect of truncating the eigen factor of the Gaussian null on its
# critical values. For each set-up the covariance is decomposed once; the
# draws of the full factor (every eigenvalue above the rounding level) and of
# factors truncated at a share of the trace use the same standard normals
# (the truncated factor uses their leading rows), so the differences are the
# truncation's alone and carry no Monte Carlo noise of their own.
# Run: R_LIBS=build/R-library OPENBLAS_NUM_THREADS=1 Rscript validation/speed/truncation_study.R
suppressPackageStartupMessages(library(compareCurves))
ns <- asNamespace("compareCurves")
n_draws <- as.integer(Sys.getenv("TRUNCATION_DRAWS", "20000"))
shares <- c(1 - 1e-4, 1 - 1e-5, 1 - 1e-6, 1 - 1e-8)
setups <- list(
  list(label = "3 groups, n = 100", n = 100, groups = 3),
  list(label = "3 groups, n = 500", n = 500, groups = 3),
  list(label = "10 groups, n = 200", n = 200, groups = 10),
  list(label = "2 groups, n = 5000", n = 5000, groups = 2))

corrected_maxima <- function(fields, corrections, n_groups, routine) {
  n_points <- nrow(fields)
  per_draw <- n_points * n_groups
  vapply(seq_len(ncol(fields) / n_groups), function(d) {
    .C(routine, draws = fields[(d - 1L) * per_draw + seq_len(per_draw)], n_groups = as.integer(n_groups),
       n_points = as.integer(n_points), corrections = corrections, max_plain = double(1L),
       max_corrected = double(1L), NAOK = TRUE)$max_corrected
  }, 0)
}

rows <- list()
for (s in setups) {
  grid <- default_grid()
  bw <- default_bandwidths(s$n)
  corr <- rep(default_corrections(bw), each = length(grid))
  cov <- cov_matrix(rep(grid, length(bw)), rep(bw, each = length(grid)), complete = TRUE)
  e <- eigen(cov, symmetric = TRUE)
  v <- e$values
  trace <- sum(diag(cov))
  full <- sum(v > max(v) * nrow(cov) * .Machine$double.eps)
  set.seed(1)
  z <- matrix(rnorm(full * s$groups * n_draws), full)
  routine <- ns$entry_routine("peak_draw")
  factor_of <- function(k) e$vectors[, seq_len(k), drop = FALSE] * rep(sqrt(v[seq_len(k)]), each = nrow(cov))
  ref <- corrected_maxima(factor_of(full) %*% z, corr, s$groups, routine)
  q_ref <- quantile(ref, c(0.9, 0.95, 0.99), names = FALSE)
  se95 <- sqrt(0.95 * 0.05 / n_draws) / density(ref, from = q_ref[2], to = q_ref[2], n = 1)$y
  for (rule in c("trace", "clipped")) for (share in shares) {
    # "trace": a share of the covariance's trace, which its negative
    # eigenvalues lower; "clipped": a share of the sum of the positive
    # eigenvalues, the trace of the matrix the full factor reproduces.
    total <- if (rule == "trace") trace else sum(v[v > 0])
    k <- which(cumsum(v) >= share * total)[1L]
    got <- corrected_maxima(factor_of(k) %*% z[seq_len(k), , drop = FALSE], corr, s$groups, routine)
    q <- quantile(got, c(0.9, 0.95, 0.99), names = FALSE)
    rows[[length(rows) + 1L]] <- data.frame(
      setup = s$label, positions = nrow(cov), full_rank = full, rule = rule,
      share = format(1 - share, digits = 1),
      rank = k, q90 = q[1], q95 = q[2], q99 = q[3],
      shift90 = q[1] - q_ref[1], shift95 = q[2] - q_ref[2], shift99 = q[3] - q_ref[3],
      max_draw_change = max(abs(got - ref)), mc_se_q95 = se95)
  }
  rows[[length(rows) + 1L]] <- data.frame(
    setup = s$label, positions = nrow(cov), full_rank = full, rule = "full", share = "0", rank = full,
    q90 = q_ref[1], q95 = q_ref[2], q99 = q_ref[3], shift90 = 0, shift95 = 0, shift99 = 0,
    max_draw_change = 0, mc_se_q95 = se95)
}
out <- do.call(rbind, rows)
print(out, digits = 4, row.names = FALSE)
cat("\nMarkdown:\n")
fmt <- function(v, d = 4) formatC(v, digits = d, format = "f")
cat("| set-up | rule | dropped share | rank kept / full | q95 | shift q90 | shift q95 | shift q99 | largest change of a draw |\n")
cat("|---|---|---|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(out))) with(out[i, ], cat(sprintf("| %s | %s | %s | %d / %d | %s | %s | %s | %s | %s |\n",
  setup, rule, share, rank, full_rank, fmt(q95, 3), fmt(shift90), fmt(shift95), fmt(shift99), fmt(max_draw_change))))
cat(sprintf("\n%d draws per set-up; Monte Carlo standard error of a 95 %% quantile about %s\n",
            n_draws, paste(unique(fmt(out$mc_se_q95, 3)), collapse = ", ")))
