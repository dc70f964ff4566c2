# The order and scale every computation of a test runs in (engine: step 2
# of the core, core.R).

# The power of two that scales the responses to a largest |y| in [1, 2)
# (1 when all are zero): squares neither overflow nor underflow, and a
# response rescaled by any factor gives the same bits.
response_scale <- function(y) {
  top <- max(abs(y))
  scale <- if (top > 0) 2^floor(log2(top)) else 1
  if (top > 0 && top / scale >= 2) scale <- 2 * scale
  if (top > 0 && top / scale < 1) scale <- scale / 2
  scale
}

# Observations in a canonical order, by group, then design point, then a key
# of the response (tie_key in unit_keys.R) and the response, then (with
# subjects) the subject's unit number: every computation runs in this
# order, so that the result does not depend on the order of the rows (sums
# in another order differ in their last bits, and the bootstrap's
# resamples differ in the rows of subjects tied in x and y). Observations
# tied in x must not follow their responses' size: the residual variances
# and the bootstrap's pseudo-residuals take differences of neighbours in
# this order, which sorted responses would shrink. The key mixes the ranks
# of the design point and of the response among the distinct ones into a
# number unrelated to the response's size, so that adding a constant to the
# responses or scaling them keeps the order. Nothing here depends on a
# label: the groups' blocks come in the order of the levels, but each
# group's own order is that of its data.
canonical_order <- function(y, x, group, subject = NULL) {
  unit <- if (is.null(subject)) integer(length(y)) else unit_ranks(x, y, group, subject)$unit
  order(as.integer(group), x, tie_key(x, y), y, unit)
}

# The residual variances below which a group's estimate is taken as zero
# noise, for responses scaled by response_scale() (largest |y| in
# [1, 2), or all zero): the square root of the machine epsilon relative to
# the largest response. Exact data (a line, a constant) otherwise have
# variances of rounding errors, and their fits' rounding differences would
# read as large normalised differences.
variance_floor <- function(y) .Machine$double.eps * max(1, max(abs(y)))^2
