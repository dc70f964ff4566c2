#!/usr/bin/env Rscript
# Prototype, from outside the package, of global components beside the
# multiscale maximum, calibrated on the very same bootstrap resamples.
# Written against the package's internals before the bandwidths per pair,
# the canonical row order and the own-residual bootstrap (commit edf7cd2,
# whose results are in results/prototype-300-*): it calls data_bandwidths()
# and the former bootstrap_setup(), so it no longer runs against the
# current package until those calls are brought up to date.
#
# For each data set of the power benchmark (validation/power/scenarios.R,
# the same data sets and the same test seed r as benchmark.R) this rebuilds
# the default test's bootstrap from the package's internals (the bandwidths,
# corrections, positions, statistic_engine, bootstrap_setup, the block
# streams of the seed and the weights), so that its family-wise p-value is
# the package's, and computes on the data and on each of the same 500
# resamples:
# - ms:      the default statistic (largest corrected |T| over pairs);
# - wald1:   the largest over pairs of the Wald statistic of the difference
#            of the groups' straight-line fits (2 df), each group's
#            coefficients' variance sigma_g^2 (X'X)^-1 with sigma_g^2 the
#            mean squared pseudo-residual of the group (the estimate the
#            resamples' noise level comes from);
# - wald3:   the same with cubic fits (4 df);
# - l2_05:   the largest over pairs of the studentised L2 distance of the
#            groups' local linear fits at bandwidth 0.5 on the 50-point
#            grid: the mean over grid points inside both designs of
#            (f_j - f_k)^2 / (sigma_j^2 |w_j|^2 + sigma_k^2 |w_k|^2);
# - l2_025:  the same at bandwidth 0.25;
# - ext_pen: the multiscale maximum with the bandwidths extended by 0.35,
#            0.5, 0.71 and 1.0, no bandwidth's correction below that of 0.25
#            (sqrt(2 log 2)): with the default corrections (zero from 0.5
#            on) the wide bandwidths set the null maximum and halve the
#            power against a narrow bump (measured by an earlier prototype);
# - large:   the largest |T| over the bandwidths 0.35, 0.5, 0.71 and 1.0 alone
#            (no correction): a sup-norm global component.
# Each statistic's p-value is (1 + #{resamples >= it}) / (B + 1). A
# combination takes the smaller of weighted p-values, min_i p_i / w_i, and is
# calibrated on the same resamples: every resample gets each component's
# p-value by its rank among the other resamples, and the combined p-value
# is (1 + #{resamples with combined value <= the data's}) / (B + 1).
# Fisher's combination -sum log p_i is calibrated the same way.
#
# Usage, from the root of the repository, with the package installed:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/global_prototype.R \
#     [--reps=300] [--first=1] [--cores=3] [--only=1,2,...] [--tag=NAME] [--check=results/<tag>-raw.csv.gz]
#     [--stats-out=DIR | --stats-in=DIR]
# --check compares the rebuilt default's p-values with the package's from a
# benchmark.R run on the same data sets. --stats-out=DIR keeps every data
# set's statistics (data and resamples, about 30 kB each), --stats-in=DIR
# reads them back instead of computing them (new combinations at no cost).

suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})
source(file.path("validation", "script_options.R"))   # option(), script_dir
reps <- as.integer(option("reps", 300))
first <- as.integer(option("first", 1))
cores <- as.integer(option("cores", 3))
only <- option("only", "")
tag <- option("tag", "prototype")
check <- option("check", "")
stats_out <- option("stats-out", "")
stats_in <- option("stats-in", "")
if (nzchar(stats_out)) dir.create(stats_out, recursive = TRUE, showWarnings = FALSE)
out_dir <- option("out", file.path(script_dir, "results"))
alpha <- 0.05
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)
source(file.path(script_dir, "scenarios.R"))
source(file.path(script_dir, "summary.R"))
which_k <- if (nzchar(only)) as.integer(strsplit(only, ",")[[1L]]) else seq_along(power_scenarios)

cc <- asNamespace("compareCurves")
extra_bw <- c(0.35, 0.5, 0.71, 1.0)

# ---------------------------------------------------------------- pieces

# Pseudo-residuals of every column of Y (rows: one group's observations),
# the package's pseudo_residuals applied column by column, as one linear map.
pseudo_matrix <- function(x, Y) {
  n <- length(x)
  o <- order(x)
  xs <- x[o]
  l <- c(2L, seq_len(n - 2L), n - 2L)
  r <- c(3L, seq_len(n - 2L) + 2L, n - 1L)
  gap <- xs[r] - xs[l]
  a <- ifelse(gap > 0, (xs[r] - xs) / gap, 0.5)
  b <- ifelse(gap > 0, (xs - xs[l]) / gap, 0.5)
  Ys <- Y[o, , drop = FALSE]
  (Ys - a * Ys[l, , drop = FALSE] - b * Ys[r, , drop = FALSE]) / sqrt(1 + a * a + b * b)
}

# Per group: the mean squared pseudo-residual of every column.
group_sigma2 <- function(x01, idx, Y)
  lapply(idx, function(i) colMeans(pseudo_matrix(x01[i], Y[i, , drop = FALSE])^2))

# Largest pairwise Wald statistic of polynomial fits of the given degree.
wald_stat <- function(x01, idx, Y, s2, degree) {
  fits <- lapply(seq_along(idx), function(g) {
    X <- outer(x01[idx[[g]]] - 0.5, 0:degree, `^`)
    XtXi <- solve(crossprod(X))
    list(beta = XtXi %*% crossprod(X, Y[idx[[g]], , drop = FALSE]), XtXi = XtXi)
  })
  pairs <- cc$pair_index(length(idx))
  out <- matrix(NA_real_, nrow(pairs), ncol(Y))
  for (p in seq_len(nrow(pairs))) {
    j <- pairs[p, "j"]; k <- pairs[p, "k"]
    d <- fits[[j]]$beta - fits[[k]]$beta
    # (s2_j A_j + s2_k A_k)^-1 differs per column: solve column by column
    out[p, ] <- vapply(seq_len(ncol(Y)), function(b) {
      V <- s2[[j]][b] * fits[[j]]$XtXi + s2[[k]][b] * fits[[k]]$XtXi
      sum(d[, b] * solve(V, d[, b]))
    }, 0)
  }
  apply(out, 2L, max)
}

# Local linear weights (Epanechnikov) of one group's design at the grid
# points: n_grid x n_g, rows summing to 1; NA rows where the window holds
# fewer than 3 distinct points or t lies outside the group's range.
ll_weights <- function(x, grid, h) {
  W <- t(vapply(grid, function(t) {
    u <- (x - t) / h
    k <- pmax(0, 1 - u * u)
    s1 <- sum(k * u); s2 <- sum(k * u * u)
    w <- k * (s2 - u * s1)
    if (length(unique(x[k > 0])) < 3L || t < min(x) || t > max(x)) rep(NA_real_, length(x))
    else w / sum(w)
  }, numeric(length(x))))
  W
}

l2_stat <- function(x01, idx, Y, s2, grid, h) {
  W <- lapply(idx, function(i) ll_weights(x01[i], grid, h))
  F <- lapply(seq_along(idx), function(g) W[[g]] %*% Y[idx[[g]], , drop = FALSE])
  w2 <- lapply(W, function(w) rowSums(w * w))
  pairs <- cc$pair_index(length(idx))
  out <- matrix(NA_real_, nrow(pairs), ncol(Y))
  for (p in seq_len(nrow(pairs))) {
    j <- pairs[p, "j"]; k <- pairs[p, "k"]
    ok <- !is.na(w2[[j]]) & !is.na(w2[[k]])
    d2 <- (F[[j]][ok, , drop = FALSE] - F[[k]][ok, , drop = FALSE])^2
    v <- outer(w2[[j]][ok], s2[[j]]) + outer(w2[[k]][ok], s2[[k]])
    out[p, ] <- colMeans(d2 / v)
  }
  apply(out, 2L, max)
}

max_over_pairs <- function(S) {
  m <- apply(S, 2L, function(s) if (all(is.na(s))) NA_real_ else max(s, na.rm = TRUE))
  m[is.na(m)] <- -Inf
  m
}

# p-value of the data's value against B resamples, and of every resample by
# its rank among the other B - 1.
p_data <- function(s, star) (1 + sum(star >= s)) / (length(star) + 1)
p_star <- function(star) {
  # others >= each: all >= it, less itself
  (1 + length(star) - rank(star, ties.method = "min")) / length(star)
}

# ---------------------------------------------------------------- one data set

statistics <- function(d, seed) {
  group <- factor(d$group)
  x01 <- (d$x - min(d$x)) / diff(range(d$x))
  y <- d$y
  n <- length(y)
  grid01 <- cc$default_grid()
  bw01 <- suppressWarnings(cc$data_bandwidths(x01, group, 1, NULL))
  corr <- cc$default_corrections(bw01)
  idx <- split(seq_len(n), group)
  timing <- list()
  tick <- function(name, expr) {
    start <- proc.time()[["elapsed"]]
    v <- expr
    timing[[name]] <<- proc.time()[["elapsed"]] - start
    v
  }
  # the responses: column 1 the data, then the 500 resamples as the package
  # draws them
  Y <- tick("resamples", {
    setup <- cc$bootstrap_setup(y, x01, group)
    n_sim <- cc$default_n_sim[["bootstrap"]]
    per <- cc$resamples_per_block
    n_blocks <- (n_sim + per - 1L) %/% per
    streams <- cc$block_streams(seed, n_blocks)
    restore <- cc$save_rng()
    cols <- lapply(seq_len(n_blocks), function(b) {
      count <- min(per, n_sim - (b - 1L) * per)
      assign(".Random.seed", streams[[b]], envir = globalenv())
      setup$centre + setup$scale * matrix(cc$bootstrap_weights(n * count), n, count)
    })
    restore()
    cbind(y, do.call(cbind, cols))
  })
  engine_max <- function(bw, corrections) {
    pos <- cc$positions_compared(x01, group, grid01, bw)
    e <- cc$statistic_engine(x01, group, grid01, bw, corrections, pos, refit = TRUE)
    max_over_pairs(e(Y))
  }
  s2 <- tick("sigma2", group_sigma2(x01, idx, Y))
  bw_ext <- c(bw01, extra_bw[extra_bw > max(bw01)])
  out <- list(
    ms = tick("ms", engine_max(bw01, corr)),
    wald1 = tick("wald1", wald_stat(x01, idx, Y, s2, 1L)),
    wald3 = tick("wald3", wald_stat(x01, idx, Y, s2, 3L)),
    l2_05 = tick("l2_05", l2_stat(x01, idx, Y, s2, grid01, 0.5)),
    l2_025 = tick("l2_025", l2_stat(x01, idx, Y, s2, grid01, 0.25)),
    ext_pen = tick("ext_pen", engine_max(bw_ext, pmax(cc$default_corrections(bw_ext),
                                                        sqrt(2 * log(2))))),
    large = tick("large", engine_max(extra_bw, rep(0, length(extra_bw)))))
  list(stats = out, timing = unlist(timing))
}

# The combinations: name = list of components and their weights.
combos <- list(
  ms_wald1 = c(ms = 0.5, wald1 = 0.5),
  ms_wald1_w75 = c(ms = 0.75, wald1 = 0.25),
  ms_wald3 = c(ms = 0.5, wald3 = 0.5),
  ms_l2_05 = c(ms = 0.5, l2_05 = 0.5),
  ms_l2_05_w75 = c(ms = 0.75, l2_05 = 0.25),
  ms_l2_025 = c(ms = 0.5, l2_025 = 0.5),
  ms_large = c(ms = 0.5, large = 0.5),
  ms_wald1_l2_05 = c(ms = 0.5, wald1 = 0.25, l2_05 = 0.25),
  ms_wald1_wald3 = c(ms = 0.5, wald1 = 0.25, wald3 = 0.25),
  ms_wald3_w67 = c(ms = 2 / 3, wald3 = 1 / 3))
# Fisher's combination, -sum log p_i, calibrated the same way.
fisher <- list(
  ms_wald1_fisher = c("ms", "wald1"),
  ms_wald3_fisher = c("ms", "wald3"),
  ms_l2_05_fisher = c("ms", "l2_05"))

p_values <- function(st) {
  single <- lapply(st, function(v) {
    s <- v[1L]; star <- v[-1L]
    list(p = p_data(s, star), star = p_star(star))
  })
  out <- vapply(single, `[[`, 0, "p")
  comb <- vapply(combos, function(w) {
    q <- min(vapply(names(w), function(m) single[[m]]$p / w[[m]], 0))
    qstar <- do.call(pmin, lapply(names(w), function(m) single[[m]]$star / w[[m]]))
    (1 + sum(qstar <= q)) / (length(qstar) + 1)
  }, 0)
  fish <- vapply(fisher, function(m) {
    q <- -sum(log(vapply(m, function(i) single[[i]]$p, 0)))
    qstar <- -Reduce(`+`, lapply(m, function(i) log(single[[i]]$star)))
    (1 + sum(qstar >= q)) / (length(qstar) + 1)
  }, 0)
  c(out, comb, fish)
}

# The statistics of data set r, computed, or read from a store of an
# earlier run (--stats-in) to try other combinations without recomputing.
stats_file <- function(dir, k, alternative, r)
  file.path(dir, sprintf("k%d-%s-%d.rds", k, if (alternative) "alt" else "null", r))
one_data_set <- function(r, k, alternative) {
  if (nzchar(stats_in)) {
    st <- readRDS(stats_file(stats_in, k, alternative, r))
  } else {
    d <- power_data(k, r, alternative)
    st <- statistics(d, r)
    if (nzchar(stats_out)) saveRDS(st, stats_file(stats_out, k, alternative, r))
  }
  p <- p_values(st$stats)
  as.data.frame(c(list(scenario = power_scenarios[[k]]$name, rep = r,
                       hypothesis = if (alternative) "alternative" else "null"),
                  as.list(stats::setNames(p, paste0(names(p), "_p"))),
                  as.list(stats::setNames(st$timing, paste0(names(st$timing), "_s")))),
                stringsAsFactors = FALSE)
}

# ---------------------------------------------------------------- the run

raw <- run_power_scenarios(one_data_set, which_k, first, reps, cores)
utils::write.csv(raw, gzfile(file.path(out_dir, paste0(tag, "-raw.csv.gz"))), row.names = FALSE)

methods <- sub("_p$", "", grep("_p$", names(raw), value = TRUE))
tab <- power_table(raw, methods, alpha)
utils::write.csv(tab, file.path(out_dir, paste0(tag, "-summary.csv")), row.names = FALSE)
if (nzchar(check)) {
  pkg <- utils::read.csv(check, stringsAsFactors = FALSE)
  m <- merge(raw[, c("scenario", "rep", "hypothesis", "ms_p")],
             pkg[, c("scenario", "rep", "hypothesis", "ms_p")],
             by = c("scenario", "rep", "hypothesis"), suffixes = c("_rebuilt", "_package"))
  # the csv keeps 15 significant digits
  cat(sprintf("rebuilt default p-value equals the package's on %d of %d data sets\n",
              sum(abs(m$ms_p_rebuilt - m$ms_p_package) < 1e-12, na.rm = TRUE), nrow(m)))
}
secs <- colMeans(raw[grep("_s$", names(raw))])
cat("mean seconds per data set:", paste(sprintf("%s %.3f", sub("_s$", "", names(secs)), secs),
                                        collapse = ", "), "\n")
md <- power_markdown(tab, methods)
writeLines(md, file.path(out_dir, paste0(tag, "-summary.md")))
cat(md, sep = "\n")
