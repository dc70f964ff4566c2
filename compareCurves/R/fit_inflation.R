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
epanechnikov <- function(u) 0.75 * pmax(1 - u * u, 0)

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

# c S at every grid point and bandwidth (n_grid x n_bw): what every group's
# rho is divided by.
boundary_table <- function(grid01, bw01)
  vapply(bw01, function(h) with(boundary_factors(grid01, h), mass * scale), numeric(length(grid01)))

# rho for the design points x of each group at every grid point and
# bandwidth: an n_grid x n_bw x n_groups array, Inf where the window is empty
# or the fit undefined. For each bandwidth the windows of all grid points and
# groups are laid end to end and summed by differences of running sums.
fit_inflation <- function(x, group, grid01, bw01, bounds = boundary_table(grid01, bw01)) {
  group <- as.integer(group)
  n_groups <- max(group)
  o <- order(group, x)
  s <- x[o]
  first <- c(0L, cumsum(tabulate(group, n_groups)))   # group g: s[first[g] + 1 .. first[g + 1]]
  n_grid <- length(grid01)
  out <- array(Inf, c(n_grid, length(bw01), n_groups))
  for (i in seq_along(bw01)) {
    h <- bw01[i]
    lo <- count <- integer(n_grid * n_groups)
    for (g in seq_len(n_groups)) {
      cells <- (g - 1L) * n_grid + seq_len(n_grid)
      own <- s[seq.int(first[g] + 1L, length.out = first[g + 1L] - first[g])]
      below <- findInterval(grid01 - h, own)                 # own[1..below] <= t - h
      count[cells] <- findInterval(grid01 + h, own, left.open = TRUE) - below
      lo[cells] <- first[g] + below
    }
    filled <- which(count > 0L)
    if (!length(filled)) next
    end <- cumsum(count[filled])
    window_sum <- function(v) {
      run <- cumsum(v)[end]
      run - c(0, run[-length(run)])
    }
    at <- rep.int(seq_along(filled), count[filled])
    t <- grid01[(filled - 1L) %% n_grid + 1L]
    u <- (t[at] - s[sequence(count[filled], from = lo[filled] + 1L)]) / h
    k <- 0.75 * (1 - u * u)
    ku <- k * u
    s1 <- window_sum(ku)
    s2 <- window_sum(ku * u)
    w <- k * s2[at] - ku * s1[at]
    total <- window_sum(w)
    rho <- window_sum(w * w) / (total * total) * window_sum(k) /
      bounds[(filled - 1L) %% n_grid + 1L, i]
    cell <- (filled - 1L) %% n_grid + 1L + n_grid * (i - 1L) +
      n_grid * length(bw01) * ((filled - 1L) %/% n_grid)
    out[cell] <- ifelse(is.finite(rho) & total > 0, rho, Inf)
  }
  out
}
