# The multiscale statistic computed step by step in R, one IEEE double
# operation at a time in the order the library uses (R rounds each + - * /
# and sqrt on its own), with the two single-precision steps made explicit.
# Scalar loops throughout: sum() would accumulate in extended precision.

as_float <- function(v) readBin(writeBin(as.double(v), raw(), size = 4L), "double", size = 4L)

ref_kernel <- function(u) {
  if (!is.nan(u) && (u > 1 || u < -1)) return(0)
  0.75 * (1 - u * u)
}

ref_abs <- function(v) if (!is.nan(v) && v < 0) -v else v

ref_local_linear <- function(y, x, point, h) {
  n <- length(y)
  t1 <- 0
  t2 <- 0
  for (i in seq_len(n)) {
    u <- (point - x[i]) / h
    p <- ref_kernel(u) * u
    t1 <- t1 + p
    t2 <- t2 + p * u
  }
  nf <- as_float(n)
  s1 <- (t1 / nf) / h
  s2 <- (t2 / nf) / h
  den <- 0
  num <- 0
  for (i in seq_len(n)) {
    u <- (point - x[i]) / h
    w <- ref_kernel(u) * (s2 - u * s1)
    den <- den + w
    num <- num + y[i] * w
  }
  num / den
}

# Riemann sum of the kernel's mass over 200 nodes i * delta + first.
ref_block_mass <- function(delta, first) {
  c <- 0
  for (i in 0:199) c <- c + ref_kernel(i * delta + first) * delta
  c
}

ref_density <- function(x, point, h) {
  mass <- 1
  lo <- (-point) / h
  if (lo > -1) mass <- ref_block_mass((point / h + 1) / 200, lo)
  hi <- (1 - point) / h
  if (hi < 1) mass <- ref_block_mass((hi + 1) / 200, -1)
  s <- 0
  for (i in seq_along(x)) s <- s + ref_kernel((point - x[i]) / h)
  ((s / as_float(length(x))) / h) / mass
}

ref_variance <- function(y, x, h) {
  q <- 0
  count <- 0
  for (i in seq_along(x)) {
    if (x[i] >= 0 && x[i] <= 1) {
      r <- y[i] - ref_local_linear(y, x, x[i], h)
      q <- q + r * r
      count <- count + 1
    }
  }
  q / as_float(count)
}

ref_block_norm <- function(delta, first) {
  s0 <- 0
  s1 <- 0
  s2 <- 0
  for (i in 0:199) {
    u <- i * delta + first
    k <- ref_kernel(u)
    s0 <- s0 + delta * k
    s1 <- s1 + (k * u) * delta
    s2 <- s2 + (u * (k * u)) * delta
  }
  integral <- 0
  for (i in 0:199) {
    u <- i * delta + first
    k <- ref_kernel(u)
    w <- s2 - u * s1
    integral <- integral + (((k * k) * w) * w) * delta
  }
  d <- s0 * s2 - s1 * s1
  (integral / d) / d
}

ref_scaling <- function(point, h) {
  value <- 0
  for (i in 0:199) {
    k <- ref_kernel(i * 0.01 - 1)
    value <- value + (k * k) * 0.01
  }
  lower <- (-point) / h
  if (lower > -1) value <- ref_block_norm((point / h + 1) / 200, lower)
  upper <- (1 - point) / h
  if (upper < 1) value <- ref_block_norm((upper + 1) / 200, -1)
  value
}

# T_jk(t, h) = sqrt(n h) (m_j - m_k) / sqrt((s2_j / p_j / f_j + s2_k / p_k / f_k) S(t, h)),
# maximised as |T| - c over grid points and bandwidths; the first value starts
# each running maximum.
ref_multiscale <- function(y, x, sizes, grid, bandwidths, corrections) {
  ng <- length(sizes)
  nt <- sum(sizes)
  total <- as_float(nt)
  first <- cumsum(c(0, sizes))[seq_len(ng)]
  stat <- matrix(0, ng, ng)
  for (i in seq_along(bandwidths)) {
    h <- bandwidths[i]
    S <- vapply(grid, ref_scaling, 0, h = h)
    fit <- dens <- matrix(0, length(grid), ng)
    variance <- share <- numeric(ng)
    for (g in seq_len(ng)) {
      rows <- first[g] + seq_len(sizes[g])
      for (m in seq_along(grid)) {
        fit[m, g] <- ref_local_linear(y[rows], x[rows], grid[m], h)
        dens[m, g] <- ref_density(x[rows], grid[m], h)
      }
      variance[g] <- ref_variance(y[rows], x[rows], h)
      share[g] <- as_float(as_float(sizes[g]) / total)
    }
    root <- sqrt(total * h)
    for (j in seq_len(ng - 1L)) for (k in (j + 1L):ng) {
      a_j <- variance[j] / share[j]
      a_k <- variance[k] / share[k]
      best <- NaN
      for (m in seq_along(grid)) {
        num <- root * (fit[m, j] - fit[m, k])
        rad <- (a_j / dens[m, j] + a_k / dens[m, k]) * S[m]
        v <- ref_abs(num / sqrt(rad)) - corrections[i]
        if (m == 1L || (!is.nan(v) && !is.nan(best) && v > best)) best <- v
      }
      if (i == 1L || (!is.nan(best) && !is.nan(stat[k, j]) && best > stat[k, j]))
        stat[k, j] <- best
    }
  }
  stat
}
