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
# random-number stream of the seed, whichever worker runs it.
resamples_per_block <- 100L

# The settings of the resampling, chosen by measurement (docs/calibration.md;
# validation/calibration/variants.R holds the variants it was chosen from):
# - pilot_bandwidth: bandwidth on [0, 1] of the pooled fit that carries the
#   common curve and whose residuals are the resamples' noise.
pilot_bandwidth <- 0.1

# The random multipliers of the wild bootstrap: random signs times the root
# of a gamma variate of mean 1 and variance 1/3, so symmetric with variance
# 1 and a square of variance 1/3. With random signs alone every resample
# keeps each squared residual, and the residual variances that the
# statistic estimates vary less across resamples than across data sets (the
# test is then liberal, most under heavy tails); multipliers whose square
# varies as a normal's does (variance 2) or two thirds of that make the
# rare large residuals of heavy-tailed noise larger still, and the test
# conservative.
bootstrap_weights <- function(n)
  (2 * stats::rbinom(n, 1L, 0.5) - 1) * sqrt(stats::rgamma(n, 3, 3))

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
bootstrap_setup <- function(y, x01, group, subject = NULL, floor = variance_floor(y)) {
  pilot <- local_fit(x01, y, x01, pilot_bandwidth)
  noise <- (y - pilot$fit) / sqrt(pmax(1 - pilot$leverage, 0.05))
  tiny <- abs(noise) < sqrt(floor)
  noise[tiny] <- sqrt(floor)
  unit <- if (is.null(subject)) seq_along(y) else as.integer(subject)
  list(centre = pilot$fit, scale = noise, unit = unit, n_units = max(unit))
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
  # one resample's multipliers after another, so that the first resamples of
  # a block are the same whatever its length
  weights <- vapply(seq_len(count), function(j) bootstrap_weights(setup$n_units),
                    numeric(setup$n_units))
  dim(weights) <- c(setup$n_units, count)
  responses <- setup$centre + setup$scale * weights[setup$unit, , drop = FALSE]
  stat <- stat_of(responses)
  apply(stat, 2L, function(s) if (all(is.na(s))) NA_real_ else max(s, na.rm = TRUE))
}

# The corrected maxima over pairs of n_sim resamples.
bootstrap_maxima <- function(y, x01, group, n_sim, seed, run, progress, stat_of,
                             subject = NULL) {
  setup <- bootstrap_setup(y, x01, group, subject)
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  n_blocks <- (n_sim + resamples_per_block - 1L) %/% resamples_per_block
  streams <- block_streams(seed, n_blocks)
  maxima <- run_blocks(n_blocks, run, progress, bootstrap_block, streams = streams,
                       setup = setup, n_sim = n_sim, stat_of = stat_of)
  list(max_corrected = unlist(maxima), n_sim = n_sim, seed = seed)
}
