# The finite-sample calibration of the test (engine: the bootstrap
# calibration of the core, core.R): a wild bootstrap of the statistic
# itself. Each resample keeps every observation's design point and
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
# 500 resamples are 20 blocks: 7 + 7 + 6 on three workers, 5 each on four).
resamples_per_block <- 25L

# The blocks of one library call: the call builds the design's tables once
# for all of its resamples, so it takes as many as the library holds in one
# batch of 2^24 responses (the default 500 up to about 33,000 observations),
# and no fewer than 100 (beyond, a call takes seconds anyway).
call_blocks <- function(n_total)
  as.integer(max(4, min(40, (2^24 / n_total) %/% resamples_per_block)))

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
# 1 and a square of variance 1/3, so that the residual variances the
# statistic estimates vary across resamples (why this law and not random
# signs or normals: docs/notes-from-code.md, "The bootstrap's multipliers").
#
# The library draws them (bootstrap_stat), from two 32-bit words per
# resample that its block's L'Ecuyer-CMRG stream gives here: the gamma
# variate as -log(u1 u2 u3) / 3 and the sign from the bits of three
# uniforms of a SplitMix64 sequence started at the resample's key. So each
# resample depends on the seed and its place in the run alone, and no
# multiplier or response passes through R.

# The keys of a block's first `count` resamples: two words in [0, 2^32)
# each, from the block's stream (the caller saves and restores the session's
# random-number state). A block's first resamples do not depend on its
# length.
block_keys <- function(stream, count) {
  assign(".Random.seed", stream, envir = globalenv())
  floor(stats::runif(2L * count) * 4294967296)
}

# What every resample shares: the common curve (a local linear fit to the
# pooled sample) and each observation's noise, its residual from that fit
# divided by sqrt(1 - leverage), so that its variance is the noise's. The
# residual of each observation itself carries noise that is heavy-tailed,
# skewed or whose level jumps along x into the resamples where it occurred
# (residuals from the pooled fit, not each group's own: see
# docs/notes-from-code.md, "The bootstrap's residuals"). `unit` numbers the
# independent multipliers: one per observation, or with `subject` one per
# subject (numbered by keys of their own data, unit_ranks, not by labels or
# the order of the rows), applied to all of its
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
# point's own leverage says, and would shrink their residuals (measured:
# docs/notes-from-code.md, "Whole subjects' residuals"). A subject of one
# observation gets the rows' rule exactly. Subjects of more than
# subject_block_limit observations keep the rows' rule, which bounds the
# eigen decompositions' cost. The decompositions and products are the
# package's own (subject_noise), so the same bits under any BLAS.
bootstrap_setup <- function(y, x01, group, subject = NULL, floor = variance_floor(y)) {
  pilot <- pooled_pilot(y, x01)
  e <- y - pilot$fit
  noise <- e / sqrt(pmax(1 - pilot$leverage, 0.05))
  if (!is.null(subject)) {
    blocks <- split(seq_along(y), as.integer(subject))
    size <- lengths(blocks)
    blocks <- blocks[size >= 2L & size <= subject_block_limit]
    # the package's own eigen decompositions and products (linear_algebra.R)
    if (length(blocks))
      noise[unlist(blocks)] <- subject_noise(e, x01, blocks, pilot_bandwidth, pilot, 0.05)
  }
  tiny <- abs(noise) < sqrt(floor)
  noise[tiny] <- sqrt(floor)
  units <- unit_ranks(x01, y, group, subject)
  list(centre = pilot$fit, scale = noise, unit = units$unit, n_units = units$n_units)
}

# The common curve of all groups: the local linear fit at pilot_bandwidth to
# the pooled sample and its leverages, in the sample's order; its sums run
# in the order of (x, y), which no label changes.
pooled_pilot <- function(y, x01) {
  pooled <- order(x01, y)
  lapply(pilot_fit(x01[pooled], y[pooled], pilot_bandwidth), function(v) v[order(pooled)])
}

# Blocks of resamples, their statistics in one call: for each block, the
# largest corrected statistic over all pairs of each of its resamples.
# `stat_of` maps the resamples' keys (two per resample, block_keys) and the
# setup to the n_pairs x count matrix of their statistics (each resample's
# statistic depends on its own keys alone), or to a list whose `summary`
# holds one column per resample (whole_resamples_of): then each block's
# columns.
bootstrap_block <- function(blocks, streams, setup, n_sim, stat_of) {
  restore <- save_rng()
  on.exit(restore())
  counts <- as.integer(pmin(resamples_per_block, n_sim - (blocks - 1L) * resamples_per_block))
  keys <- unlist(lapply(seq_along(blocks), function(i) block_keys(streams[[blocks[i]]], counts[i])))
  stat <- stat_of(keys, setup)
  if (is.list(stat)) {
    block_of <- rep(seq_along(blocks), counts)
    return(lapply(seq_along(blocks), function(i) stat$summary[, block_of == i, drop = FALSE]))
  }
  stat[is.na(stat)] <- -Inf
  maxima <- if (nrow(stat) == 1L) stat[1L, ]
            else do.call(pmax, lapply(seq_len(nrow(stat)), function(p) stat[p, ]))
  maxima[maxima == -Inf] <- NA_real_
  unname(split(maxima, rep(seq_along(blocks), counts)))
}

# The corrected maxima over pairs of n_sim resamples; `meanwhile` (a
# function, or NULL) runs here while the workers of a future plan compute
# them, else before them. When `stat_of` gives summaries (bootstrap_block),
# they come as `summary` too, one column per resample, and the maxima are
# their row "multiscale".
bootstrap_maxima <- function(y, x01, group, n_sim, seed, run, progress, stat_of,
                             subject = NULL, meanwhile = NULL) {
  setup <- bootstrap_setup(y, x01, group, subject)
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  n_blocks <- (n_sim + resamples_per_block - 1L) %/% resamples_per_block
  streams <- block_streams(seed, n_blocks)
  maxima <- run_blocks(n_blocks, run, progress, bootstrap_block, streams = streams,
                       setup = setup, n_sim = n_sim, stat_of = stat_of,
                       batch = call_blocks(length(y)),
                       meanwhile = meanwhile, long_calls = isTRUE(attr(stat_of, "long_calls")))
  if (is.matrix(maxima[[1L]])) {
    summary <- do.call(cbind, maxima)
    return(list(max_corrected = summary["multiscale", ], summary = summary, n_sim = n_sim,
                seed = seed))
  }
  list(max_corrected = unlist(maxima), n_sim = n_sim, seed = seed)
}
