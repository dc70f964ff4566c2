#!/usr/bin/env Rscript
# Prototype, from outside the package, of global components beside the
# multiscale maximum, calibrated on the very same bootstrap resamples.
#
# For each data set of the power benchmark (validation/power/scenarios.R,
# the same data sets and the same test seed r as benchmark.R) this runs
# the default test step by step through the package's internal entry
# compareCurves:::test_steps (?test_steps): the observations in the
# canonical order, the responses scaled by a power of two, each pair's own
# bandwidths and their corrections, the positions, the statistic engine,
# and the resamples of the wild bootstrap drawn by the package's
# bootstrap_block from the block streams of the seed (the keys of each
# resample; the library draws the multipliers from them and returns the
# responses too, kept for the other components), so that its family-wise
# p-value is the package's (checked on every data set against
# multiscale_test(), column pkg_p). It computes on the data and on each of the same 500 resamples:
# - ms:      the default statistic (largest corrected |T| over pairs);
# - wald1:   the largest over pairs of the Wald statistic of the difference
#            of the groups' straight-line fits (2 df), each group's
#            coefficients' variance sigma_g^2 (X'X)^-1 with sigma_g^2 the
#            mean squared pseudo-residual of the group;
# - linez:   the largest over pairs of max(|level difference| / s.e.,
#            |slope difference| / s.e.) of the same straight-line fits, the
#            level at the middle of the range (two 1-df looks);
# - gwald1 / gwald3: the Wald statistic of equal straight lines / cubics
#            across all groups, sum_g (b_g - b)' A_g (b_g - b) with
#            A_g = X_g'X_g / sigma_g^2 and b the A-weighted mean of the
#            groups' coefficients ((G - 1) 2 or (G - 1) 4 df);
# - l2_05:   the largest over pairs of the studentised L2 distance of the
#            groups' local linear fits at bandwidth 0.5 on the 50-point
#            grid: the mean over grid points inside both designs of
#            (f_j - f_k)^2 / (sigma_j^2 |w_j|^2 + sigma_k^2 |w_k|^2);
# - l2_01 / l2_025 / l2_1: the same maximum over pairs at bandwidth 0.1 /
#            0.25 / 1;
# - sl2_01 / sl2_025 / sl2_05 / sl2_1: the sum over pairs of that distance
#            at bandwidth 0.1 / 0.25 / 0.5 / 1 (each pair on its common range);
# - avg_025 / avg_1, savg_025 / savg_1: the signed average difference of
#            the pairs' local linear fits at bandwidth 0.25 / 1 over their
#            common grid points, studentised (avg_pairs()), its largest |z|
#            over pairs / the sum of z^2 over pairs;
# - (with --former only) pl2_01 / pl2_025 / pl2_05: the sum over groups of each group's
#            studentised L2 distance from the pooled fit (all groups) at the
#            same bandwidth: the mean over grid points inside the group's
#            design of (f_g - f)^2 / Var(f_g - f), the variance with each
#            observation's weight in both fits and its group's sigma^2;
# - upl2_01 / upl2_025: the same distances unstudentised, each group's
#            n_g times the mean of (f_g - f)^2 over the grid, divided by the
#            pooled sigma^2 (the form of sm.ancova's and T.L2's statistics,
#            which weight the ends of the design as much as its middle).
# - (with --former only) slpos_025 / slpos_05 / slpos_1: the largest over pairs and the points
#            t = 0.25, 0.5, 0.75 of the studentised difference of the
#            groups' local linear SLOPES at bandwidth 0.25 / 0.5 / 1,
#            |b_j - b_k| / sqrt(sigma_j^2 |w_j|^2 + sigma_k^2 |w_k|^2) with
#            w_g the slope's weights (uncorrected);
# - lvpos_05 / lvpos_1: the same for the local linear levels on the
#            50-point grid at bandwidth 0.5 / 1;
# - msl1_*, msl051_*, mslall_*, mlv051_*, mlvsl051_*: the multiscale
#            maximum with such positions inside it (see with_positions()),
#            max(ms, added positions' largest |z| - c), one statistic
#            calibrated on the resamples like ms itself.
# With two groups a sum over pairs is the one pair's value. Each
# statistic's p-value is (1 + #{resamples >= it}) / (B + 1). A combination
# takes the smaller of weighted p-values, min_i p_i / w_i, and is calibrated
# on the same resamples: every resample gets each component's p-value by its
# rank among the other resamples, and the combined p-value is
# (1 + #{resamples with combined value <= the data's}) / (B + 1). Fisher's
# combination -sum log p_i is calibrated the same way.
#
# Usage, from the root of the repository, with the package installed:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/global_prototype.R \
#     [--reps=300] [--first=1] [--cores=3] [--only=1,2,...] [--tag=NAME]
#     [--stats-out=DIR | --stats-in=DIR] [--combos=FILE] [--former]
# Besides the candidates' p-values each row holds pkg_p, the package's own
# family-wise p-value (multiscale_test() with seed r), and sm_check_p,
# sm.ancova's p-value at its own bandwidth (validation/peers.R), by which
# tabulate.R checks that a benchmark.R run holds the same data sets.
# --stats-out=DIR keeps every data set's statistics (data and resamples,
# about 50 kB each), --stats-in=DIR reads them back instead of computing
# them (new combinations at no cost; pkg_p and sm_check_p come from the
# store too).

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
stats_out <- option("stats-out", "")
stats_in <- option("stats-in", "")
# --former: also the former rounds' pooled L2 distances and slope / level
# positions (slow in plain R; their results are in docs/calibration.md)
former <- option("former", FALSE)
if (nzchar(stats_out)) dir.create(stats_out, recursive = TRUE, showWarnings = FALSE)
out_dir <- option("out", file.path(script_dir, "results"))
alpha <- 0.05
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)
source(file.path(script_dir, "scenarios.R"))
source(file.path(script_dir, "summary.R"))
source(file.path(script_dir, "..", "peers.R"))
which_k <- if (nzchar(only)) as.integer(strsplit(only, ",")[[1L]]) else seq_along(power_scenarios)

cc <- asNamespace("compareCurves")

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

poly_fits <- function(x01, idx, Y, degree)
  lapply(seq_along(idx), function(g) {
    X <- outer(x01[idx[[g]]] - 0.5, 0:degree, `^`)
    XtX <- crossprod(X)
    XtY <- crossprod(X, Y[idx[[g]], , drop = FALSE])
    list(beta = solve(XtX, XtY), XtX = XtX, XtXi = solve(XtX), XtY = XtY)
  })

# Largest pairwise Wald statistic of polynomial fits of the given degree.
wald_stat <- function(x01, idx, Y, s2, degree) {
  fits <- poly_fits(x01, idx, Y, degree)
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

# The larger of the studentised differences of the pairs' straight-line
# fits' two coefficients, the level at the middle of the range (x01 = 0.5)
# and the slope, max over pairs of max(|d_1| / se_1, |d_2| / se_2): two 1-df
# looks in place of the 2-df Wald statistic (the two coefficients of a fit
# centred at 0.5 are nearly uncorrelated in an even design).
line_z_stat <- function(x01, idx, Y, s2) {
  fits <- poly_fits(x01, idx, Y, 1L)
  pairs <- cc$pair_index(length(idx))
  out <- matrix(NA_real_, nrow(pairs), ncol(Y))
  for (p in seq_len(nrow(pairs))) {
    j <- pairs[p, "j"]; k <- pairs[p, "k"]
    d <- fits[[j]]$beta - fits[[k]]$beta
    v1 <- outer(c(fits[[j]]$XtXi[1L, 1L], fits[[j]]$XtXi[2L, 2L]), s2[[j]]) +
      outer(c(fits[[k]]$XtXi[1L, 1L], fits[[k]]$XtXi[2L, 2L]), s2[[k]])
    out[p, ] <- pmax(abs(d[1L, ]) / sqrt(v1[1L, ]), abs(d[2L, ]) / sqrt(v1[2L, ]))
  }
  apply(out, 2L, max)
}

# Wald statistic of equal polynomials across all groups: the groups'
# coefficients against their precision-weighted mean.
global_wald <- function(x01, idx, Y, s2, degree) {
  fits <- poly_fits(x01, idx, Y, degree)
  G <- length(idx)
  num <- Reduce(`+`, lapply(seq_len(G), function(g) sweep(fits[[g]]$XtY, 2L, s2[[g]], `/`)))
  mean_beta <- vapply(seq_len(ncol(Y)), function(b) {
    S <- Reduce(`+`, lapply(seq_len(G), function(g) fits[[g]]$XtX / s2[[g]][b]))
    solve(S, num[, b])
  }, numeric(degree + 1L))
  mean_beta <- matrix(mean_beta, degree + 1L)
  Reduce(`+`, lapply(seq_len(G), function(g) {
    D <- fits[[g]]$beta - mean_beta
    colSums(D * (fits[[g]]$XtX %*% D)) / s2[[g]]
  }))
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

# The pairs' studentised L2 distances at bandwidth h: n_pairs x columns.
l2_pairs <- function(x01, idx, Y, s2, grid, h) {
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
  out
}

# Each group's L2 distance from the pooled fit at bandwidth h, summed over
# the groups: studentised (mean over the group's grid points of the squared
# difference over its variance) and unstudentised (n_g times the mean
# squared difference, over the pooled sigma^2).
pooled_l2 <- function(x01, idx, Y, s2, grid, h) {
  Wp <- ll_weights(x01, grid, h)
  Fp <- Wp %*% Y
  n <- length(x01)
  s2_pool <- Reduce(`+`, lapply(seq_along(idx), function(g) length(idx[[g]]) * s2[[g]])) / n
  # c_h: sum over group h's observations of the squared weight of the
  # pooled fit, the common part of every group's difference variance
  c_pool <- lapply(idx, function(i) rowSums(Wp[, i, drop = FALSE]^2))
  stud <- 0
  unstud <- 0
  for (g in seq_along(idx)) {
    i <- idx[[g]]
    Wg <- ll_weights(x01[i], grid, h)
    ok <- !is.na(Wg[, 1L])
    D <- Wg[ok, , drop = FALSE] %*% Y[i, , drop = FALSE] - Fp[ok, , drop = FALSE]
    v <- 0
    for (k in seq_along(idx)) {
      ck <- if (k == g) rowSums((Wg[ok, , drop = FALSE] - Wp[ok, i, drop = FALSE])^2) else
        c_pool[[k]][ok]
      v <- v + outer(ck, s2[[k]])
    }
    stud <- stud + colMeans(D^2 / v)
    unstud <- unstud + length(i) * colMeans(D^2)
  }
  list(studentised = stud, unstudentised = unstud / s2_pool)
}

# Local linear slope weights (Epanechnikov) of one group's design at the
# points tt: length(tt) x n_g, each row the weights of the fitted slope
# (per unit of x on [0, 1]); NA rows where the window holds fewer than 3
# distinct points or t lies outside the group's range.
ll_slope_weights <- function(x, tt, h) {
  t(vapply(tt, function(t) {
    u <- (x - t) / h
    k <- pmax(0, 1 - u * u)
    s0 <- sum(k); s1 <- sum(k * u); s2 <- sum(k * u * u)
    if (length(unique(x[k > 0])) < 3L || t < min(x) || t > max(x)) rep(NA_real_, length(x))
    else k * (s0 * u - s1) / ((s0 * s2 - s1 * s1) * h)
  }, numeric(length(x))))
}

# The largest over pairs and points of the studentised difference of the
# groups' local linear slopes (slope = TRUE) or levels at bandwidth h:
# |b_j - b_k| / sqrt(sigma_j^2 |w_j|^2 + sigma_k^2 |w_k|^2), per column of
# Y, uncorrected; -Inf where no pair has a point inside both designs.
position_max <- function(x01, idx, Y, s2, tt, h, slope) {
  W <- lapply(idx, function(i) if (slope) ll_slope_weights(x01[i], tt, h)
                                else ll_weights(x01[i], tt, h))
  F <- lapply(seq_along(idx), function(g) W[[g]] %*% Y[idx[[g]], , drop = FALSE])
  w2 <- lapply(W, function(w) rowSums(w * w))
  pairs <- cc$pair_index(length(idx))
  out <- rep(-Inf, ncol(Y))
  for (p in seq_len(nrow(pairs))) {
    j <- pairs[p, "j"]; k <- pairs[p, "k"]
    ok <- !is.na(w2[[j]]) & !is.na(w2[[k]])
    if (!any(ok)) next
    z <- abs(F[[j]][ok, , drop = FALSE] - F[[k]][ok, , drop = FALSE]) /
      sqrt(outer(w2[[j]][ok], s2[[j]]) + outer(w2[[k]][ok], s2[[k]]))
    out <- pmax(out, apply(z, 2L, max))
  }
  out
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

# The default test as the package runs it, step by step
# (compareCurves:::test_steps, ?test_steps): the observations in the
# canonical order, the responses scaled by a power of two, the pairs' own
# bandwidths and positions, and the 500 resamples drawn by the package's
# bootstrap_block (their multipliers by the library, from per-resample
# keys). Returns the design on [0, 1], the groups' rows, the grid,
# Y (column 1 the data, then the resamples, rows in the canonical order)
# and the multiscale maxima of its columns.
rebuild <- function(d, seed) {
  steps <- suppressWarnings(cc$test_steps(d$y, d$x, d$group, seed = seed, progress = FALSE))
  x01 <- steps$x01
  group <- steps$group
  ys <- steps$ys
  stat <- cc$observed_statistic(steps)$stat
  ms_data <- if (all(is.na(stat))) -Inf else max(stat, na.rm = TRUE)
  # the resamples, drawn by the package's own block routine; each block's
  # responses kept for the other components
  setup <- cc$bootstrap_setup(ys, x01, group)
  n_sim <- steps$n_sim
  n_blocks <- (n_sim + cc$resamples_per_block - 1L) %/% cc$resamples_per_block
  streams <- cc$block_streams(seed, n_blocks)
  # The library draws each resample's multipliers from its two keys
  # (block_keys, in the package's bootstrap_block) and gives the
  # statistics; the engine is asked for the resamples' responses as well,
  # in the canonical order, by the very call the test makes.
  kept <- list()
  keep <- function(keys, setup) {
    out <- cc$engine_resamples(steps$engine, keys, setup, responses = TRUE)
    kept[[length(kept) + 1L]] <<- out$responses
    out$stat
  }
  ms_star <- unlist(lapply(seq_len(n_blocks), cc$bootstrap_block, streams = streams,
                           setup = setup, n_sim = n_sim, stat_of = keep))
  ms_star[is.na(ms_star)] <- -Inf
  list(x01 = x01, group = group, idx = split(seq_along(ys), group), grid01 = steps$grid01,
       Y = cbind(ys, do.call(cbind, kept)), ms = c(ms_data, ms_star))
}

# The signed average difference of each pair's local linear fits at
# bandwidth h over the grid points inside both designs, studentised:
# mean(f_j - f_k) / sqrt(sigma_j^2 |a_j|^2 + sigma_k^2 |a_k|^2), a_g the
# average over those points of group g's weights. n_pairs x columns; NA for
# a pair with no grid point inside both designs.
avg_pairs <- function(x01, idx, Y, s2, grid, h) {
  W <- lapply(idx, function(i) ll_weights(x01[i], grid, h))
  pairs <- cc$pair_index(length(idx))
  out <- matrix(NA_real_, nrow(pairs), ncol(Y))
  for (p in seq_len(nrow(pairs))) {
    j <- pairs[p, "j"]; k <- pairs[p, "k"]
    ok <- !is.na(W[[j]][, 1L]) & !is.na(W[[k]][, 1L])
    if (!any(ok)) next
    aj <- colMeans(W[[j]][ok, , drop = FALSE])
    ak <- colMeans(W[[k]][ok, , drop = FALSE])
    d <- colSums(aj * Y[idx[[j]], , drop = FALSE]) - colSums(ak * Y[idx[[k]], , drop = FALSE])
    out[p, ] <- d / sqrt(sum(aj^2) * s2[[j]] + sum(ak^2) * s2[[k]])
  }
  out
}

sum_over_pairs <- function(S) {
  v <- colSums(S, na.rm = TRUE)
  v[colSums(!is.na(S)) == 0L] <- -Inf
  v
}

statistics <- function(d, seed) {
  timing <- list()
  tick <- function(name, expr) {
    start <- proc.time()[["elapsed"]]
    v <- expr
    timing[[name]] <<- proc.time()[["elapsed"]] - start
    v
  }
  # the package's own family-wise p-value and sm.ancova's, on this data set
  pkg <- tick("package", suppressWarnings(
    multiscale_test(d$y, d$x, d$group, seed = seed, progress = FALSE)))
  pkg_p <- if (all(is.na(pkg$pairs$p_value))) NA_real_ else min(pkg$pairs$p_value, na.rm = TRUE)
  sm_p <- tick("sm_check", tryCatch(peer_sm(d$x, d$y, d$group), error = function(e) NA_real_))
  b <- tick("ms", rebuild(d, seed))
  x01 <- b$x01; idx <- b$idx; Y <- b$Y; grid01 <- b$grid01
  s2 <- tick("sigma2", group_sigma2(x01, idx, Y))
  l2 <- tick("l2_pairs", lapply(c(`01` = 0.1, `025` = 0.25, `05` = 0.5, `1` = 1), function(h)
    l2_pairs(x01, idx, Y, s2, grid01, h)))
  av <- tick("avg_pairs", lapply(c(`025` = 0.25, `1` = 1), function(h)
    avg_pairs(x01, idx, Y, s2, grid01, h)))
  out <- list(
    ms = b$ms,
    wald1 = tick("wald1", wald_stat(x01, idx, Y, s2, 1L)),
    wald3 = tick("wald3", wald_stat(x01, idx, Y, s2, 3L)),
    linez = tick("linez", line_z_stat(x01, idx, Y, s2)),
    gwald1 = tick("gwald1", global_wald(x01, idx, Y, s2, 1L)),
    gwald3 = tick("gwald3", global_wald(x01, idx, Y, s2, 3L)),
    l2_01 = max_over_pairs(l2[["01"]]), l2_025 = max_over_pairs(l2[["025"]]), l2_05 = max_over_pairs(l2[["05"]]),
    l2_1 = max_over_pairs(l2[["1"]]),
    sl2_01 = colSums(l2[["01"]]), sl2_025 = colSums(l2[["025"]]), sl2_05 = colSums(l2[["05"]]),
    sl2_1 = colSums(l2[["1"]]),
    avg_025 = max_over_pairs(abs(av[["025"]])), avg_1 = max_over_pairs(abs(av[["1"]])),
    savg_025 = sum_over_pairs(av[["025"]]^2), savg_1 = sum_over_pairs(av[["1"]]^2))
  if (former) {
    pl2 <- tick("pooled_l2", lapply(c(`01` = 0.1, `025` = 0.25, `05` = 0.5), function(h)
      pooled_l2(x01, idx, Y, s2, grid01, h)))
    out <- c(out, list(
      pl2_01 = pl2[["01"]]$studentised, pl2_025 = pl2[["025"]]$studentised,
      pl2_05 = pl2[["05"]]$studentised,
      upl2_01 = pl2[["01"]]$unstudentised, upl2_025 = pl2[["025"]]$unstudentised))
    # positions that see a slope, and wide level positions, for the same
    # maximum: their uncorrected largest |z| per bandwidth (the slope at
    # t = 0.25, 0.5, 0.75; the level on the 50-point grid)
    slope_t <- c(0.25, 0.5, 0.75)
    sl <- tick("slope_pos", lapply(c(`025` = 0.25, `05` = 0.5, `1` = 1), function(h)
      position_max(x01, idx, Y, s2, slope_t, h, slope = TRUE)))
    lv <- tick("level_pos", lapply(c(`05` = 0.5, `1` = 1), function(h)
      position_max(x01, idx, Y, s2, grid01, h, slope = FALSE)))
    out[paste0("slpos_", names(sl))] <- sl
    out[paste0("lvpos_", names(lv))] <- lv
  }
  list(stats = out, check = c(pkg_p = pkg_p, sm_check_p = sm_p), timing = unlist(timing))
}

# The combinations: name = components and their weights. This round's
# grid: the multiscale maximum at weight w = 1/2, 0.6, 2/3, 3/4 or 0.8 with
# one global component at 1 - w, or with two at (1 - w) / 2 each
# (ms_<components>_w<100 w>); the former rounds' closest candidates; and
# Fisher's -sum log p_i of the maximum with one component.
ms_weights <- c(w50 = 0.5, w60 = 0.6, w67 = 2 / 3, w75 = 0.75, w80 = 0.8)
singles <- c("wald1", "wald3", "gwald1", "gwald3", "l2_025", "l2_05", "l2_1", "sl2_05", "sl2_1",
             "avg_025", "avg_1", "savg_1")
doubles <- list(c("wald1", "l2_05"), c("wald1", "l2_1"), c("wald1", "wald3"),
                c("gwald1", "gwald3"), c("gwald1", "sl2_05"), c("gwald1", "sl2_1"),
                c("gwald1", "sl2_01"), c("wald1", "l2_025"), c("gwald1", "sl2_025"),
                c("avg_1", "wald1"))
combos <- list(ms_wald1_l2_05 = c(ms = 0.5, wald1 = 0.25, l2_05 = 0.25),
               ms_gwald1_gwald3_pl2_025 = c(ms = 0.5, gwald1 = 1 / 6, gwald3 = 1 / 6,
                                            pl2_025 = 1 / 6))
for (wn in names(ms_weights)) {
  w <- ms_weights[[wn]]
  for (m in singles)
    combos[[paste("ms", m, wn, sep = "_")]] <- stats::setNames(c(w, 1 - w), c("ms", m))
  for (m in doubles)
    combos[[paste("ms", m[1L], m[2L], wn, sep = "_")]] <-
      stats::setNames(c(w, (1 - w) / 2, (1 - w) / 2), c("ms", m))
}
# Chosen after the grid's results on data sets 1-400 (and so in-sample
# there; data sets 1001-1500 check them): the maximum with the line Wald and
# the L2 at bandwidth 0.1, maxima over pairs (`whole`: weights 1/2, 1/5,
# 3/10), beside it two neighbours, the same with the sums over pairs or
# groups (gwald1, sl2_01), and the L2 at 0.1 alone beside the maximum.
combos[["whole"]] <- c(ms = 0.5, wald1 = 0.2, l2_01 = 0.3)
combos[["whole_w55"]] <- c(ms = 0.55, wald1 = 0.15, l2_01 = 0.3)
combos[["whole_w60"]] <- c(ms = 0.6, wald1 = 0.2, l2_01 = 0.2)
combos[["whole_sums"]] <- c(ms = 0.5, gwald1 = 0.2, sl2_01 = 0.3)
combos[["ms_l2_01_w70"]] <- c(ms = 0.7, l2_01 = 0.3)
# the level and slope looks in place of the line Wald
for (wm in c(0.5, 0.55, 0.6, 0.65)) for (wl in c(0.15, 0.2, 0.25)) if (1 - wm - wl > 0.09)
  combos[[sprintf("ms%.0f_linez%.0f_l2_01_%.0f", 100 * wm, 100 * wl, 100 * (1 - wm - wl))]] <-
    c(ms = wm, linez = wl, l2_01 = 1 - wm - wl)
for (wm in c(0.6, 0.67, 0.75)) combos[[sprintf("ms%.0f_linez%.0f", 100 * wm, 100 * (1 - wm))]] <-
  c(ms = wm, linez = 1 - wm)
# Fisher's combination, -sum log p_i, calibrated the same way.
fisher <- lapply(stats::setNames(c("wald1", "gwald1", "l2_1"),
                                 paste0("ms_", c("wald1", "gwald1", "l2_1"), "_fisher")),
                 function(m) c("ms", m))
# --combos=FILE: an R file that sets `combos` and `fisher` (lists as above)
# in place of this grid, e.g. to try others on stored statistics.
combos_file <- option("combos", "")
if (nzchar(combos_file)) source(combos_file, local = TRUE)

# The multiscale maximum with the slope or wide level positions inside it:
# max(ms, largest |z| of the added positions - c), one correction c for all
# of them: 0, the correction of bandwidth 0.25 (the largest of the default
# set, sqrt(2 log 2)) or half of it; and "s20", c set on the resamples so
# that the added positions alone pass the maximum's 95% point in 1% of the
# resamples (a fifth of the level; "s10" and "s40" in 0.5% and 2%, a
# tenth and two fifths). The sets: the slope at h = 1
# (`msl1`), at h = 0.5 and 1 (`msl051`), at h = 0.25, 0.5 and 1 (`mslall`);
# the level on the grid at h = 0.5 and 1 (`mlv051`); both of the h = 0.5
# and 1 sets (`mlvsl051`).
with_positions <- function(st) {
  c25 <- cc$default_corrections(0.25)
  sets <- list(msl1 = "slpos_1", msl051 = c("slpos_05", "slpos_1"),
               mslall = c("slpos_025", "slpos_05", "slpos_1"),
               mlv051 = c("lvpos_05", "lvpos_1"),
               mlvsl051 = c("slpos_05", "slpos_1", "lvpos_05", "lvpos_1"))
  for (nm in names(sets)) {
    e <- do.call(pmax, unname(st[sets[[nm]]]))
    share <- function(q) stats::quantile(e[-1L], 1 - q, names = FALSE) -
      stats::quantile(st$ms[-1L], 0.95, names = FALSE)
    for (cn in c("c0", "c25", "c25h", "s20", "s10", "s40")) {
      corr <- switch(cn, c0 = 0, c25 = c25, c25h = c25 / 2, s20 = share(0.01),
                     s10 = share(0.005), s40 = share(0.02))
      st[[paste(nm, cn, sep = "_")]] <- pmax(st$ms, e - corr)
    }
  }
  st
}

p_values <- function(st) {
  if (!is.null(st$slpos_1)) st <- with_positions(st)
  single <- lapply(st, function(v) {
    s <- v[1L]; star <- v[-1L]
    list(p = p_data(s, star), star = p_star(star))
  })
  out <- vapply(single, `[[`, 0, "p")
  have <- function(m) all(m %in% names(single))
  combos <- combos[vapply(combos, function(w) have(names(w)), NA)]
  fisher <- fisher[vapply(fisher, have, NA)]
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
                  as.list(st$check),
                  as.list(stats::setNames(p, paste0(names(p), "_p"))),
                  as.list(stats::setNames(st$timing, paste0(names(st$timing), "_s")))),
                stringsAsFactors = FALSE)
}

# ---------------------------------------------------------------- the run

raw <- run_power_scenarios(one_data_set, which_k, first, reps, cores)
utils::write.csv(raw, gzfile(file.path(out_dir, paste0(tag, "-raw.csv.gz"))), row.names = FALSE)
cat(sprintf("rebuilt default p-value equals the package's (bits) on %d of %d data sets\n",
            sum(raw$ms_p == raw$pkg_p, na.rm = TRUE), nrow(raw)))

methods <- c("pkg", sub("_p$", "", setdiff(grep("_p$", names(raw), value = TRUE),
                                           c("pkg_p", "sm_check_p"))))
tab <- power_table(raw, methods, alpha)
utils::write.csv(tab, file.path(out_dir, paste0(tag, "-summary.csv")), row.names = FALSE)
secs <- colMeans(raw[grep("_s$", names(raw))])
cat("mean seconds per data set:", paste(sprintf("%s %.3f", sub("_s$", "", names(secs)), secs),
                                        collapse = ", "), "\n")
md <- power_markdown(tab, methods)
writeLines(md, file.path(out_dir, paste0(tag, "-summary.md")))
cat(md, sep = "\n")
