# The local linear fit with the Epanechnikov kernel, for three jobs:
# pilot_fit, the bootstrap's pooled fit at every observation, by the
# package's library (running window sums in a fixed order of operations, so
# the same bits on every platform); local_fit, by prefix sums in R, the
# same fit at any points (R's cumsum accumulates in long double, whose width
# differs between platforms, so its last bits may too: it serves the
# validation scripts and the tests as the library's reference); and
# local_linear, visiting each window, for the plot's curves (exact at any
# bandwidth, but too slow for fits at every observation of a large sample).
# The library routines compute the statistic's own fits; these serve the
# resampling and the display only.

# The pooled local linear fit of (x, y) at its own observations, x
# ascending, bandwidth h: what local_fit(x, y, x, h) returns (fit, leverage,
# the window sums s0, s1, s2, den, count and bad, which rows fell back to
# the window's mean), computed by the library's pilot_fit in time linear in
# n. NaN throughout where x is not ascending or a value is not finite.
pilot_fit <- function(x, y, h) {
  n <- length(x)
  if (n == 0L)
    return(list(fit = double(), leverage = double(), s0 = double(), s1 = double(),
                s2 = double(), den = double(), count = double(), bad = logical()))
  routine <- entry_routine("pilot_fit")
  out <- .C(routine, n = as.integer(n), x = as.double(x), y = as.double(y), h = as.double(h),
            fit = double(n), leverage = double(n), s0 = double(n), s1 = double(n),
            s2 = double(n), den = double(n), count = double(n), fallback = integer(n),
            NAOK = TRUE)
  list(fit = out$fit, leverage = out$leverage, s0 = out$s0, s1 = out$s1, s2 = out$s2,
       den = out$den, count = out$count, bad = out$fallback != 0L)
}

# The Epanechnikov kernel on [-1, 1].
epanechnikov <- function(u) ifelse(abs(u) < 1, 0.75 * (1 - u * u), 0)

# Local linear fit of (x, y) at the points `at`, bandwidth h, and the
# leverage of each fitted value on the response at its own point (the
# diagonal of the hat matrix when `at` is x itself). With d = x - t the
# kernel is proportional to h^2 - d^2 on |d| < h, so every window sum is a
# polynomial in x whose coefficients come from prefix sums of x^p and x^p y
# over the sorted design. Where the window holds fewer than two distinct
# design points the fit is the window's mean, or the nearest observation's
# response when the window is empty (leverage 1 / count or 1). The prefix
# sums lose precision when a window holds a tiny share of a large sample;
# the calibration's bandwidths (0.1 of the range and more) keep them
# accurate. The window sums s0, s1, s2 (of k, k d, k d^2, with the kernel
# k = h^2 - d^2), den = s0 s2 - s1^2, the window's count and which points
# took the fallback come with the fit, for the subject correction's blocks of
# the hat matrix (subject_noise).
local_fit <- function(x, y, at, h) {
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
  leverage <- h2 * m[[3L]] / den
  count <- hi - lo
  bad <- !is.finite(fit) | den <= 1e-10 * pmax(m[[3L]] * m[[1L]], .Machine$double.xmin)
  if (any(bad)) {
    mean_in <- (pxy[[1L]][hi + 1L] - pxy[[1L]][lo + 1L]) / count
    left <- pmin(pmax(findInterval(at, x), 1L), n)
    right <- pmin(left + 1L, n)
    nearest <- ifelse(abs(x[right] - at) < abs(at - x[left]), y[right], y[left])
    fit[bad] <- ifelse(count[bad] > 0, mean_in[bad], nearest[bad])
    leverage[bad] <- ifelse(count[bad] > 0, 1 / count[bad], 1)
  }
  list(fit = fit, leverage = leverage, s0 = m[[1L]], s1 = m[[2L]], s2 = m[[3L]],
       den = den, count = count, bad = bad)
}

# Local linear estimate with the Epanechnikov kernel at each point, NA where
# the window holds too little data. Only the observations inside each window
# are visited (the design sorted once), so large groups cost their window's
# size per point, not the group's.
local_linear <- function(y, x, points, h) {
  o <- order(x)
  x <- x[o]
  y <- y[o]
  first <- findInterval(points - h, x) + 1L              # first x above t - h
  last <- findInterval(points + h, x, left.open = TRUE)  # last x below t + h
  fit <- vapply(seq_along(points), function(m) {
    if (last[m] < first[m]) return(NA_real_)
    i <- first[m]:last[m]
    u <- (points[m] - x[i]) / h
    k <- epanechnikov(u)
    w <- k * (sum(k * u * u) - u * sum(k * u))
    sum(w * y[i]) / sum(w)
  }, 0)
  fit[!is.finite(fit)] <- NA
  fit
}
