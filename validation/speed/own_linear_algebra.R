# The cost of the package's own linear algebra against the system's BLAS and
# LAPACK, and of the label-free keys against the order they replaced, in one
# run (ratios taken within the run):
# - the subject correction of bootstrap_setup at 200 subjects x 25
#   observations: the former loop of R's eigen() and %*% against one call of
#   subject_noise (cyclic Jacobi);
# - the Gaussian field at its default size (50 grid points x 8 bandwidths,
#   400 positions): the factor by R's eigen() against field_factor
#   (Householder and QL), one block of 100 draws by %*% (factor times
#   normals, then the contrasts) against field_draws, and a fresh null of
#   1000 draws (covariance, factor, draws and peak_draw) both ways;
# - the canonical order and the units' numbering: the former order (group,
#   x, a key of y's bits) against the new one with unit_ranks.
# Run: R_LIBS=build/R-library OPENBLAS_NUM_THREADS=1 Rscript validation/speed/own_linear_algebra.R
# (results: validation/speed/own_linear_algebra.md)
# (the reference BLAS without changing the system's alternative:
# R_LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack:/usr/lib/R/lib:/usr/lib/x86_64-linux-gnu)
suppressPackageStartupMessages(library(compareCurves))
ns <- asNamespace("compareCurves")
reps <- as.integer(Sys.getenv("LINALG_REPS", "15"))

# seconds per call: the median over reps of `inner` calls timed together
median_time <- function(f, inner = 1L) {
  f()
  median(vapply(seq_len(reps), function(i) system.time(for (k in seq_len(inner)) f())[["elapsed"]], 0)) / inner
}

# --- the subject correction, the former way --------------------------------
# the block of the hat matrix, as R built it before the library did
hat_block <- function(x, own, h, fit) {
  xo <- x[own]
  d <- outer(xo, xo, function(t, s) s - t)
  k <- pmax(0, h * h - d * d)
  H <- k * (fit$s2[own] - d * fit$s1[own]) / fit$den[own]
  bad <- fit$bad[own]
  if (any(bad)) H[bad, ] <- (abs(d[bad, , drop = FALSE]) < h) / fit$count[own][bad]
  H
}
system_correction <- function(y, x01, subject) {
  pilot <- ns$local_fit(x01, y, x01, ns$pilot_bandwidth)
  e <- y - pilot$fit
  noise <- e / sqrt(pmax(1 - pilot$leverage, 0.05))
  for (own in split(seq_along(y), as.integer(subject))) {
    if (length(own) < 2L || length(own) > ns$subject_block_limit) next
    H <- hat_block(x01, own, ns$pilot_bandwidth, pilot)
    ev <- eigen(diag(length(own)) - (H + t(H)) / 2, symmetric = TRUE)
    noise[own] <- ev$vectors %*% (crossprod(ev$vectors, e[own]) / sqrt(pmax(ev$values, 0.05)))
  }
  noise
}
set.seed(35)
n_sub <- 200L
m <- 25L
subject <- factor(rep(seq_len(n_sub), each = m))
group <- factor(rep(c("a", "b"), each = n_sub * m / 2))
x01 <- runif(n_sub * m)
y <- sin(6 * x01) + rnorm(n_sub * m, sd = 0.5) + rep(rnorm(n_sub, sd = 0.5), each = m)
# the correction alone, given the pilot: R's per-subject loop against one call
pilot <- ns$local_fit(x01, y, x01, ns$pilot_bandwidth)
e <- y - pilot$fit
blocks <- split(seq_along(y), as.integer(subject))
system_blocks <- function() for (own in blocks) {
  H <- hat_block(x01, own, ns$pilot_bandwidth, pilot)
  ev <- eigen(diag(length(own)) - (H + t(H)) / 2, symmetric = TRUE)
  ev$vectors %*% (crossprod(ev$vectors, e[own]) / sqrt(pmax(ev$values, 0.05)))
}
own_blocks <- function() ns$subject_noise(e, x01, blocks, ns$pilot_bandwidth, pilot, 0.05)
t_blocks_sys <- median_time(system_blocks)
t_blocks_own <- median_time(own_blocks, 5L)
agree <- max(abs(system_correction(y, x01, subject) -
                 ns$bootstrap_setup(y, x01, group, subject)$scale))
t_sys <- median_time(function() system_correction(y, x01, subject))
t_own <- median_time(function() ns$bootstrap_setup(y, x01, group, subject))

# --- the Gaussian field, the former way ------------------------------------
grid <- default_grid()
bw <- default_bandwidths(100)
cov_of <- function() ns$cov_matrix(rep(grid, length(bw)), rep(bw, each = length(grid)),
                                   complete = TRUE)
covariance <- cov_of()
system_root <- function(covariance, share = ns$field_share) {
  e <- eigen(covariance, symmetric = TRUE)
  values <- e$values
  tolerance <- max(values) * nrow(covariance) * .Machine$double.eps
  positive <- values[values > tolerance]
  rank <- min(which(cumsum(positive) >= share * sum(positive)))
  e$vectors[, seq_len(rank), drop = FALSE] * rep(sqrt(values[seq_len(rank)]), each = nrow(covariance))
}
system_values <- function(root, normals, count, n_groups) {
  fields <- root %*% matrix(normals, ncol(root))
  dim(fields) <- c(nrow(root) * count, n_groups - 1L)
  fields %*% t(ns$group_contrasts(n_groups))
}
root_sys <- system_root(covariance)
root_own <- ns$field_root(covariance)$factor
t_factor_sys <- median_time(function() system_root(covariance))
t_factor_own <- median_time(function() ns$field_root(covariance))
draw_rows <- list()
for (n_groups in c(2L, 3L, 10L)) {
  normals <- rnorm(ncol(root_own) * 100L * (n_groups - 1L))
  contrasts <- ns$group_contrasts(n_groups)
  same <- max(abs(system_values(root_own, normals, 100L, n_groups) -
                  ns$field_values(root_own, normals, 100L, contrasts)))
  a <- median_time(function() system_values(root_own, normals, 100L, n_groups), 20L)
  b <- median_time(function() ns$field_values(root_own, normals, 100L, contrasts), 20L)
  draw_rows[[length(draw_rows) + 1L]] <- sprintf("| one block of 100 draws, %d groups (rank %d) | %.4f | %.4f | %.2f | %.1e |",
                                                 n_groups, ncol(root_own), a, b, b / a, same)
}
# a fresh null of 1000 draws for 3 groups: covariance, factor, 10 blocks
fresh <- function(own) {
  cov <- cov_of()
  root <- if (own) ns$field_root(cov)$factor else system_root(cov)
  corrections <- as.double(rep(default_corrections(bw), each = length(grid)))
  for (b in 1:10) {
    normals <- rnorm(ncol(root) * 100L * 2L)
    values <- if (own) ns$field_values(root, normals, 100L, ns$group_contrasts(3L))
              else system_values(root, normals, 100L, 3L)
    n_points <- nrow(root)
    for (d in 1:100) .C(ns$entry_routine("peak_draw"), values[seq_len(n_points) + (d - 1L) * n_points, ],
                       3L, as.integer(n_points), corrections, double(1L), double(1L), NAOK = TRUE)
  }
}
t_fresh_sys <- median_time(function() fresh(FALSE))
t_fresh_own <- median_time(function() fresh(TRUE))

# --- the canonical order and the units ---------------------------------------
former_order <- function(y, x, group) {
  bytes <- matrix(as.double(as.integer(writeBin(as.double(y), raw(), endian = "little"))), 8L)
  weights <- c(1640531527, 1013904223, 1103515245, 1664525, 2147001325, 1597334677,
               1234567891, 1812433253)
  key <- colSums(bytes * weights) %% 2147483647
  order(as.integer(group), x, key, y)
}
key_rows <- list()
for (n in c(1e4, 1e5)) {
  xs <- round(runif(n), 3)
  ys <- rnorm(n)
  gs <- factor(sample(c("a", "b", "c"), n, TRUE))
  ss <- paste(gs, sample.int(n / 20, n, TRUE))
  a <- median_time(function() former_order(ys, xs, gs), 5L)
  b <- median_time(function() { ns$canonical_order(ys, xs, gs); ns$unit_ranks(xs, ys, gs) }, 5L)
  c <- median_time(function() { ns$canonical_order(ys, xs, gs, ss); ns$unit_ranks(xs, ys, gs, ss) }, 5L)
  # a default test of this many observations in two groups, for scale
  d <- data.frame(x = xs, y = sin(4 * xs) + ys, g = rep(c("a", "b"), length.out = n))
  t_test <- median(vapply(1:3, function(i) system.time(suppressWarnings(
    multiscale_test(y ~ x | g, data = d, seed = 1, progress = FALSE)))[["elapsed"]], 0))
  key_rows[[length(key_rows) + 1L]] <- sprintf("| %.0f observations | %.4f | %.4f | %.4f | %.3f |", n, a, b, c, t_test)
}

blas <- sessionInfo()$BLAS
cat(sprintf("BLAS: `%s`; OPENBLAS_NUM_THREADS=%s; %s; medians of %d runs, seconds\n\n", blas,
            Sys.getenv("OPENBLAS_NUM_THREADS", "unset"), R.version.string, reps))
cat("| step | system's BLAS/LAPACK | package's own | own / system | largest difference |\n|---|---|---|---|---|\n")
cat(sprintf("| subject correction, 200 subjects x 25 (whole bootstrap_setup) | %.4f | %.4f | %.2f | %.1e |\n",
            t_sys, t_own, t_own / t_sys, agree))
cat(sprintf("| subject correction alone, given the pilot (200 eigen decompositions of 25 x 25) | %.4f | %.4f | %.2f | |\n",
            t_blocks_sys, t_blocks_own, t_blocks_own / t_blocks_sys))
cat(sprintf("| field factor, %d positions (rank %d both ways) | %.4f | %.4f | %.2f | %.1e (of F F') |\n",
            nrow(covariance), ncol(root_own), t_factor_sys, t_factor_own, t_factor_own / t_factor_sys,
            max(abs(tcrossprod(root_own) - tcrossprod(root_sys)))))
cat(paste(draw_rows, collapse = "\n"), "\n")
cat(sprintf("| fresh null, 3 groups, 1000 draws (covariance, factor, draws, peak_draw) | %.4f | %.4f | %.2f | |\n\n",
            t_fresh_sys, t_fresh_own, t_fresh_own / t_fresh_sys))
cat("| canonical order and units | former (y's bits, ranks of labels) | label-free, no subjects | label-free, subjects | a default test (2 groups) |\n|---|---|---|---|---|\n")
cat(paste(key_rows, collapse = "\n"), "\n")
