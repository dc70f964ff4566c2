# The finite-sample calibration of the test: a wild bootstrap of the
# statistic itself. Each resample keeps every observation's design point and
# group, imposes one common curve on all groups (a local linear fit to the
# pooled sample) and gives each observation noise of its own scale (its
# group's noise level times a shape along x shared by the groups, times an
# independent standard normal weight). The statistic is
# recomputed on every resample with the test's own grid, bandwidths,
# corrections and positions, so the calibration sees everything that the
# limiting Gaussian field leaves out: the estimated residual variances,
# sparse and tied windows, unequal designs and noise that varies with x.

# Resamples are drawn in blocks of this many; block b always uses the b-th
# random-number stream of the seed, whichever worker runs it.
resamples_per_block <- 100L

# The settings of the resampling, chosen by measurement (docs/calibration.md;
# validation/calibration/benchmark.R --variant=name=value runs the others):
# - pilot_bandwidth: bandwidth on [0, 1] of the pooled fit that carries the
#   common curve; 0 centres the resamples on zero instead;
# - scale_kind: each observation's noise scale. "pooled_ll": the group's mean
#   squared pseudo-residual times a shape along x, a local linear fit of the
#   squared pseudo-residuals relative to their group's mean, pooled over the
#   groups; "smooth_ll": the same fit within each group; "smooth": a kernel
#   mean within each group; "pseudo": the pseudo-residual itself;
# - scale_bandwidth: the bandwidth of those fits;
# - weight_kind: the weights v, "gaussian" (standard normal), "rademacher"
#   (random signs) or "gamma" (random signs times the root of a gamma
#   variate of mean 1 and variance 2/3).
pilot_bandwidth <- 0.1
scale_kind <- "pooled_ll"
scale_bandwidth <- 0.5
weight_kind <- "gaussian"

# Local linear fit with the Epanechnikov kernel at the points `at`, from the
# pooled sample (x, y), by prefix sums over the sorted design: O(n log n)
# whatever the bandwidth. With d = x - t the kernel is proportional to
# h^2 - d^2 on |d| < h, so every window sum is a polynomial in x whose
# coefficients come from prefix sums of x^p and x^p y. Where the window holds
# fewer than two distinct design points the fit is the window's mean, or the
# nearest observation's response when the window is empty. (The plot's
# local_linear visits each window instead: exact at any bandwidth, but too
# slow for fits at every observation of a large sample; the pilot's wide
# bandwidths keep the prefix sums accurate.)
pooled_fit <- function(x, y, at, h) {
  o <- order(x)
  x <- x[o]
  y <- y[o]
  n <- length(x)
  px <- lapply(0:4, function(p) c(0, cumsum(x^p)))
  pxy <- lapply(0:3, function(p) c(0, cumsum(x^p * y)))
  lo <- findInterval(at - h, x, left.open = FALSE)       # observations <= t - h
  hi <- findInterval(at + h, x, left.open = TRUE)        # observations < t + h
  win <- function(s, p) s[[p + 1L]][hi + 1L] - s[[p + 1L]][lo + 1L]
  t <- at
  # sums of d^j (j = 0..4) and d^j y (j = 0..3) over the window
  sd <- lapply(0:4, function(j) Reduce(`+`, lapply(0:j, function(p)
    choose(j, p) * (-t)^(j - p) * win(px, p))))
  sdy <- lapply(0:3, function(j) Reduce(`+`, lapply(0:j, function(p)
    choose(j, p) * (-t)^(j - p) * win(pxy, p))))
  h2 <- h * h
  m <- lapply(0:2, function(j) h2 * sd[[j + 1L]] - sd[[j + 3L]])   # sum k d^j
  ky <- lapply(0:1, function(j) h2 * sdy[[j + 1L]] - sdy[[j + 3L]]) # sum k d^j y
  num <- m[[3L]] * ky[[1L]] - m[[2L]] * ky[[2L]]
  den <- m[[3L]] * m[[1L]] - m[[2L]]^2
  fit <- num / den
  count <- hi - lo
  bad <- !is.finite(fit) | den <= 1e-10 * pmax(m[[3L]] * m[[1L]], .Machine$double.xmin)
  if (any(bad)) {
    mean_in <- (pxy[[1L]][hi + 1L] - pxy[[1L]][lo + 1L]) / count
    left <- pmin(pmax(findInterval(at, x), 1L), n)
    right <- pmin(left + 1L, n)
    nearest <- ifelse(abs(x[right] - at) < abs(at - x[left]), y[right], y[left])
    fit[bad] <- ifelse(count[bad] > 0, mean_in[bad], nearest[bad])
  }
  fit
}

# Pseudo-residuals of one group: each response against the straight line
# through its two neighbours in x (at either end, its two nearest
# neighbours), scaled so that under locally constant noise its variance is
# that of the noise: e = (y_i - a y_l - b y_r) / sqrt(1 + a^2 + b^2). Tied
# neighbours give the line's place to their mean.
pseudo_residuals <- function(x, y) {
  n <- length(x)
  if (n < 2L) return(numeric(n))
  o <- order(x)
  xs <- x[o]
  ys <- y[o]
  if (n == 2L) {
    e <- (ys - rev(ys)) / sqrt(2)
  } else {
    l <- c(2L, seq_len(n - 2L), n - 2L)
    r <- c(3L, seq_len(n - 2L) + 2L, n - 1L)
    gap <- xs[r] - xs[l]
    a <- ifelse(gap > 0, (xs[r] - xs) / gap, 0.5)
    b <- ifelse(gap > 0, (xs - xs[l]) / gap, 0.5)
    e <- (ys - a * ys[l] - b * ys[r]) / sqrt(1 + a * a + b * b)
  }
  out <- numeric(n)
  out[o] <- e
  out
}

# The random weights of the wild bootstrap.
bootstrap_weights <- function(n) {
  switch(weight_kind,
         rademacher = 2 * stats::rbinom(n, 1L, 0.5) - 1,
         gaussian = stats::rnorm(n),
         gamma = (2 * stats::rbinom(n, 1L, 0.5) - 1) * sqrt(stats::rgamma(n, 1.5, 1.5)))
}

# What every resample shares: the common curve and the noise scale at each
# observation, in the order of the sample.
# A group's noise level is at least `floor` (variance_floor), so that a
# group without noise (a line, a constant) gets resamples of rounding size.
bootstrap_setup <- function(y, x01, group, floor = variance_floor(y)) {
  centre <- if (pilot_bandwidth > 0) pooled_fit(x01, y, x01, pilot_bandwidth) else numeric(length(y))
  scale <- numeric(length(y))
  if (scale_kind == "pooled_ll") {
    e2 <- numeric(length(y))
    level <- numeric(length(y))
    for (g in split(seq_along(y), group)) {
      e <- pseudo_residuals(x01[g], y[g])
      level[g] <- max(mean(e * e), floor)
      e2[g] <- e * e / level[g]
    }
    shape <- pmax(pooled_fit(x01, e2, x01, scale_bandwidth), 0.1)
    return(list(centre = centre, scale = sqrt(level * shape)))
  }
  for (g in split(seq_along(y), group)) {
    e <- pseudo_residuals(x01[g], y[g])
    scale[g] <- switch(scale_kind, pseudo = e,
      smooth = sqrt(pmax(local_mean(x01[g], e * e, x01[g], scale_bandwidth), 0)),
      smooth_ll = sqrt(pmax(pooled_fit(x01[g], e * e, x01[g], scale_bandwidth),
                            0.1 * max(mean(e * e), floor))))
  }
  list(centre = centre, scale = scale)
}

# Kernel-weighted mean of v at the points `at` (Epanechnikov, bandwidth h),
# by prefix sums over the sorted x; the window's nearest value where the
# window is empty.
local_mean <- function(x, v, at, h) {
  o <- order(x)
  x <- x[o]
  v <- v[o]
  cs <- function(w) c(0, cumsum(w))
  p0 <- cs(rep(1, length(x))); p1 <- cs(x); p2 <- cs(x * x)
  q0 <- cs(v); q1 <- cs(x * v); q2 <- cs(x * x * v)
  lo <- findInterval(at - h, x) + 1L
  hi <- findInterval(at + h, x, left.open = TRUE) + 1L
  w <- function(p) p[hi] - p[lo]
  k <- h * h * w(p0) - (w(p2) - 2 * at * w(p1) + at * at * w(p0))
  kv <- h * h * w(q0) - (w(q2) - 2 * at * w(q1) + at * at * w(q0))
  out <- kv / k
  empty <- !(k > 0)
  if (any(empty)) out[empty] <- v[pmin(pmax(findInterval(at[empty], x), 1L), length(x))]
  out
}

# One block of resamples: the largest corrected statistic over all pairs of
# each resample. `stat_of` maps an n x count matrix of responses to the
# n_pairs x count matrix of their statistics.
bootstrap_block <- function(block, streams, setup, n_sim, stat_of) {
  restore <- save_rng()
  on.exit(restore())
  first <- (block - 1L) * resamples_per_block
  count <- min(resamples_per_block, n_sim - first)
  assign(".Random.seed", streams[[block]], envir = globalenv())
  n <- length(setup$centre)
  responses <- setup$centre + setup$scale * matrix(bootstrap_weights(n * count), n, count)
  stat <- stat_of(responses)
  apply(stat, 2L, function(s) if (all(is.na(s))) NA_real_ else max(s, na.rm = TRUE))
}

# The corrected maxima over pairs of n_sim resamples.
bootstrap_maxima <- function(y, x01, group, n_sim, seed, run, progress, stat_of) {
  setup <- bootstrap_setup(y, x01, group)
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  n_blocks <- (n_sim + resamples_per_block - 1L) %/% resamples_per_block
  streams <- block_streams(seed, n_blocks)
  maxima <- run_blocks(n_blocks, run, progress, bootstrap_block, streams = streams,
                       setup = setup, n_sim = n_sim, stat_of = stat_of)
  list(max_corrected = unlist(maxima), n_sim = n_sim, seed = seed)
}
