# How far the variance of a group's local linear fit exceeds the variance the
# statistic's normalisation assumes for it.
#
# The statistic divides the difference of two fits by the limiting standard
# error sigma^2 S(t, h) / (n h f(t)), with f the group's boundary-corrected
# design density and S the kernel's variance factor. The fit's actual variance
# (errors of equal variance) is sigma^2 sum(w_i^2), with w_i its local linear
# weights normalised to sum 1. Their ratio
#
#     rho(t, h) = sum(w_i^2) * sum(K(u_i)) / (c(t, h) * S(t, h)),
#
# with c the kernel's mass inside [0, 1], is near 1 wherever the window is
# well filled, but grows without bound where the window's design points sit
# on one side of t or in a tight cluster: the line through them is then
# extrapolated to t. There the normalised difference has a standard deviation
# of sqrt(rho), far above 1, and its largest values, however calibrated, would
# set the critical value for every other position.

# The Epanechnikov kernel, 0.75 (1 - u^2) on [-1, 1].
epanechnikov <- function(u) ifelse(abs(u) < 1, 0.75 * (1 - u * u), 0)

# Riemann sums over 200 nodes of the kernel's mass inside [0, 1] (c) and of
# the squared local linear equivalent kernel (S), at the points t for one
# bandwidth h, by the rules of the library's density estimate and kernel
# scaling; where the window reaches past both ends, the right end's sums.
boundary_factors <- function(t, h) {
  nodes <- function(start, delta) outer(delta, 0:199) + start   # row i: start[i] + j delta[i]
  mass <- rep(1, length(t))
  scale <- rep(sum(epanechnikov((0:199) * 0.01 - 1)^2 * 0.01), length(t))
  block <- function(u, delta) {
    k <- epanechnikov(u)
    s0 <- rowSums(k) * delta
    s1 <- rowSums(k * u) * delta
    s2 <- rowSums(k * u * u) * delta
    w <- s2 - u * s1
    d <- s0 * s2 - s1 * s1
    list(mass = s0, scale = rowSums(k * k * w * w) * delta / (d * d))
  }
  lower <- -t / h
  left <- lower > -1
  if (any(left)) {
    delta <- (t[left] / h + 1) / 200
    b <- block(nodes(lower[left], delta), delta)
    mass[left] <- b$mass
    scale[left] <- b$scale
  }
  upper <- (1 - t) / h
  right <- upper < 1
  if (any(right)) {
    delta <- (upper[right] + 1) / 200
    b <- block(nodes(rep(-1, sum(right)), delta), delta)
    mass[right] <- b$mass
    scale[right] <- b$scale
  }
  list(mass = mass, scale = scale)
}

# rho for one group's design points x at every grid point and bandwidth: an
# n_grid x n_bw matrix, Inf where the window is empty or the fit undefined.
# Each window is visited once, all grid points of a bandwidth together.
fit_inflation <- function(x, grid01, bw01) {
  s <- sort(x)
  vapply(bw01, function(h) {
    out <- rep(Inf, length(grid01))
    lo <- findInterval(grid01 - h, s)                    # s[1..lo] <= t - h
    count <- findInterval(grid01 + h, s, left.open = TRUE) - lo
    filled <- which(count > 0L)
    if (!length(filled)) return(out)
    at <- rep.int(seq_along(filled), count[filled])
    u <- (grid01[filled][at] - s[sequence(count[filled], from = lo[filled] + 1L)]) / h
    k <- 0.75 * (1 - u * u)
    m <- rowsum(cbind(k, k * u, k * u * u), at, reorder = TRUE)
    w <- k * (m[at, 3L] - u * m[at, 2L])
    ws <- rowsum(cbind(w, w * w), at, reorder = TRUE)
    b <- boundary_factors(grid01[filled], h)
    rho <- ws[, 2L] / ws[, 1L]^2 * m[, 1L] / (b$mass * b$scale)
    out[filled] <- ifelse(is.finite(rho) & ws[, 1L] > 0, rho, Inf)
    out
  }, numeric(length(grid01)))
}
