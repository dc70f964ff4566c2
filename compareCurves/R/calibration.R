# The finite-sample calibration of the test: a wild bootstrap of the
# statistic itself. Each resample keeps every observation's design point and
# group, imposes one common curve on all groups (a local linear fit to the
# pooled sample) and gives each observation its own residual from that fit,
# times a random multiplier (one per observation, or one per subject for
# repeated measures). The statistic is recomputed on every resample with the
# test's own grid, bandwidths, corrections and positions, so the calibration
# sees everything that the limiting Gaussian field leaves out: the estimated
# residual variances, sparse and tied windows, unequal designs, and noise
# that varies with x, is heavy-tailed or skewed, or is correlated within a
# subject.

# Resamples are drawn in blocks of this many; block b always uses the b-th
# random-number stream of the seed, whichever worker runs it. Blocks are
# small so that any number of workers gets nearly equal shares (the default
# 500 resamples are 20 blocks: 7 + 7 + 6 on three workers, 5 each on four),
# and the statistics of up to resamples_per_call resamples, several blocks'
# worth, come from one library call, whose fixed cost (the design's tables)
# is then shared by all of them.
resamples_per_block <- 25L
resamples_per_call <- 100L

# The settings of the resampling, chosen by measurement (docs/calibration.md;
# validation/calibration/variants.R holds the variants it was chosen from):
# - pilot_bandwidth: bandwidth on [0, 1] of the pooled fit that carries the
#   common curve and whose residuals are the resamples' noise.
pilot_bandwidth <- 0.1
# - subject_block_limit: the most observations of one subject whose
#   residuals are corrected jointly (bootstrap_setup).
subject_block_limit <- 200L

# The random multipliers of the wild bootstrap: random signs times the root
# of a gamma variate of mean 1 and variance 1/3, so symmetric with variance
# 1 and a square of variance 1/3. With random signs alone every resample
# keeps each squared residual, and the residual variances that the
# statistic estimates vary less across resamples than across data sets (the
# test is then liberal, most under heavy tails); multipliers whose square
# varies as a normal's does (variance 2) or two thirds of that make the
# rare large residuals of heavy-tailed noise larger still, and the test
# conservative.
#
# n multipliers from four uniforms each: the gamma variate of shape 3 and
# rate 3 as a third of the sum of three standard exponentials,
# -log(u1 u2 u3) / 3, and the sign from a fourth uniform (negative below
# one half). That is the same law as a gamma and a binomial draw, at a
# fraction of their cost (rgamma takes about eight times as long as a
# uniform). The uniforms come as n of u1, then of u2, u3 and the signs, one
# resample's after the other's, so a block's first resamples do not depend
# on its length.
bootstrap_weights <- function(n) {
  u1 <- stats::runif(n)
  u2 <- stats::runif(n)
  u3 <- stats::runif(n)
  sqrt(log(u1 * u2 * u3) * (-1 / 3)) * (2 * (stats::runif(n) >= 0.5) - 1)
}

# From this many units on, a block's multipliers are drawn one resample at a
# time (the calls per resample then cost little beside the draws, and no
# copy of the whole block is made); below it, in one call of runif.
per_resample_units <- 1000L

# A block's multipliers, n x count, with the bits of bootstrap_weights(n)
# for one resample after another: the whole block's uniforms come from one
# call, in the same order, with the same arithmetic on each (for small n the
# calls per resample would cost more than the draws; bootstrap_block draws
# from per_resample_units units on one resample at a time instead).
block_weights <- function(n, count) {
  u <- stats::runif(4L * n * count)
  dim(u) <- c(n, 4L * count)
  k <- 4L * seq_len(count)
  gamma <- log(u[, k - 3L, drop = FALSE] * u[, k - 2L, drop = FALSE] * u[, k - 1L, drop = FALSE]) *
    (-1 / 3)
  sqrt(gamma) * (2 * (u[, k, drop = FALSE] >= 0.5) - 1)
}

# The generator of a block's multipliers: a Mersenne-Twister whose whole
# state (624 words of 32 bits) is filled from the block's L'Ecuyer-CMRG
# stream. The L'Ecuyer-CMRG streams keep the blocks independent of each
# other and of the number of workers; the Mersenne-Twister then draws the
# block's uniforms about twice as fast (measured in docs/performance-r.md).
# The caller saves and restores the session's random-number state.
block_generator <- function(stream) {
  env <- globalenv()
  assign(".Random.seed", stream, envir = env)
  words <- floor(stats::runif(624L) * 4294967296) - 2147483648
  # the kinds' code (?Random): Mersenne-Twister (3), Inversion (4) for
  # normals, Rejection (1) for sampling, as 3 + 100 * 4 + 10000 * 1; then the
  # position 624, so that the next draw regenerates the state from the words
  assign(".Random.seed", c(10403L, 624L, as.integer(words)), envir = env)
}

# What every resample shares: the common curve (a local linear fit to the
# pooled sample) and each observation's noise, its residual from that fit
# divided by sqrt(1 - leverage), so that its variance is the noise's. The
# residual of each observation itself carries noise that is heavy-tailed,
# skewed or whose level jumps along x into the resamples where it occurred.
# (Residuals from each group's own fit lost power and level alike in the
# measurements.) `unit` numbers the independent multipliers: one per
# observation, or with `subject` one per subject (numbered by the subjects'
# sorted labels, not by the order of the rows), applied to all of its
# residuals, so that each subject's deviation from the common curve keeps
# its shape and the subjects' correlation along x is resampled whole. No
# residual is smaller than the root of `floor` (variance_floor), so that
# data without noise (a line, a constant) get resamples of rounding size
# rather than exact copies of the common curve.
#
# With `subject` the correction is that of whole subjects: a subject's
# residual vector times (I - H_ss)^(-1/2), H_ss the block of the pilot's hat
# matrix between its own observations (its symmetric part; the eigenvalues
# of I - H_ss floored at 0.05, as 1 - leverage is). A fit that a few
# subjects carry (a sparse end of the design that only two or three
# subjects reach) follows their residuals jointly, far more than each
# point's own leverage says, and their shrunken residuals made the test
# liberal there (nlme::Earthquake by quake: 0.094 at alpha 0.05, 0.039
# with the correction). A subject of one observation gets the rows' rule
# exactly. Subjects of more than subject_block_limit observations keep the
# rows' rule, which bounds the eigen decompositions' cost.
bootstrap_setup <- function(y, x01, group, subject = NULL, floor = variance_floor(y)) {
  pilot <- local_fit(x01, y, x01, pilot_bandwidth)
  e <- y - pilot$fit
  noise <- e / sqrt(pmax(1 - pilot$leverage, 0.05))
  if (!is.null(subject)) for (own in split(seq_along(y), as.integer(subject))) {
    if (length(own) < 2L || length(own) > subject_block_limit) next
    H <- hat_block(x01, own, pilot_bandwidth, pilot)
    ev <- eigen(diag(length(own)) - (H + t(H)) / 2, symmetric = TRUE)
    noise[own] <- ev$vectors %*% (crossprod(ev$vectors, e[own]) / sqrt(pmax(ev$values, 0.05)))
  }
  tiny <- abs(noise) < sqrt(floor)
  noise[tiny] <- sqrt(floor)
  unit <- if (is.null(subject)) seq_along(y) else as.integer(subject)
  list(centre = pilot$fit, scale = noise, unit = unit, n_units = max(unit))
}

# Blocks of resamples, their statistics in one call: for each block, the
# largest corrected statistic over all pairs of each of its resamples.
# `stat_of` maps an n x count matrix of responses to the n_pairs x count
# matrix of their statistics (each column's statistic does not depend on the
# other columns of the call).
bootstrap_block <- function(blocks, streams, setup, n_sim, stat_of) {
  restore <- save_rng()
  on.exit(restore())
  counts <- as.integer(pmin(resamples_per_block, n_sim - (blocks - 1L) * resamples_per_block))
  # the multipliers go straight into the call's n x count matrix of
  # responses, centre + scale * multiplier, column by column: no matrix of
  # multipliers, no binding of the blocks' and no temporaries of the whole
  # matrix (the same arithmetic on each element, so the same bits). Without
  # subjects the units are the rows themselves, and need no subsetting.
  n_units <- setup$n_units
  unit <- setup$unit
  if (n_units == length(unit) && identical(unit, seq_along(unit))) unit <- NULL
  centre <- setup$centre
  scale <- setup$scale
  responses <- matrix(0, length(centre), sum(counts))
  column <- 0L
  for (i in seq_along(blocks)) {
    block_generator(streams[[blocks[i]]])
    if (n_units >= per_resample_units) {
      for (j in seq_len(counts[i])) {
        w <- bootstrap_weights(n_units)
        responses[, column + j] <- centre + scale * if (is.null(unit)) w else w[unit]
      }
    } else {
      w <- block_weights(n_units, counts[i])
      if (!is.null(unit)) w <- w[unit, , drop = FALSE]
      responses[, column + seq_len(counts[i])] <- centre + scale * w
    }
    column <- column + counts[i]
  }
  stat <- stat_of(responses)
  stat[is.na(stat)] <- -Inf
  maxima <- if (nrow(stat) == 1L) stat[1L, ]
            else do.call(pmax, lapply(seq_len(nrow(stat)), function(p) stat[p, ]))
  maxima[maxima == -Inf] <- NA_real_
  unname(split(maxima, rep(seq_along(blocks), counts)))
}

# The corrected maxima over pairs of n_sim resamples; `meanwhile` (a
# function, or NULL) runs here while the workers of a future plan compute
# them, else before them.
bootstrap_maxima <- function(y, x01, group, n_sim, seed, run, progress, stat_of,
                             subject = NULL, meanwhile = NULL) {
  setup <- bootstrap_setup(y, x01, group, subject)
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  n_blocks <- (n_sim + resamples_per_block - 1L) %/% resamples_per_block
  streams <- block_streams(seed, n_blocks)
  maxima <- run_blocks(n_blocks, run, progress, bootstrap_block, streams = streams,
                       setup = setup, n_sim = n_sim, stat_of = stat_of,
                       batch = resamples_per_call %/% resamples_per_block,
                       meanwhile = meanwhile)
  list(max_corrected = unlist(maxima), n_sim = n_sim, seed = seed)
}
