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
# of the response's bits: every computation runs in this order, so that the
# result does not depend on the order of the rows (sums in another order
# differ in their last bits, and the bootstrap's weights go to the
# observations in order). Observations tied in x must not follow their
# responses' size: the residual variances and the bootstrap's
# pseudo-residuals take differences of neighbours in this order, which
# sorted responses would shrink. The key mixes the eight bytes of each
# response (scaled by response_scale(), so that a power-of-two factor keeps
# the order) into a number unrelated to the response's size; equal keys
# fall back to the response.
canonical_order <- function(y, x, group) {
  bytes <- matrix(as.double(as.integer(writeBin(as.double(y), raw(), endian = "little"))), 8L)
  # byte values times odd weights below 2^31: every sum is exact
  weights <- c(1640531527, 1013904223, 1103515245, 1664525, 2147001325, 1597334677,
               1234567891, 1812433253)
  key <- colSums(bytes * weights) %% 2147483647
  order(as.integer(group), x, key, y)
}

# The residual variances below which a group's estimate is taken as zero
# noise, for responses scaled by response_scale() (largest |y| in
# [1, 2), or all zero): the square root of the machine epsilon relative to
# the largest response. Exact data (a line, a constant) otherwise have
# variances of rounding errors, and their fits' rounding differences would
# read as large normalised differences.
variance_floor <- function(y) .Machine$double.eps * max(1, max(abs(y)))^2
