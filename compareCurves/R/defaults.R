# Defaults of the test: the grid of locations, the bandwidths and the
# correction of each bandwidth, all on the rescaled design interval [0, 1].

default_grid <- function(n = 50L) {
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 1 || n != floor(n))
    stop("`n` must be a whole number of grid points, at least 1", call. = FALSE)
  if (n == 1) return(0.5)
  seq(0, 1, length.out = n)
}

# Geometric from `smallest` up to `largest`. The default smallest is five
# observations' spacing of a group of n_obs (about ten observations inside an
# interior window), rounded up to the ladder largest * 2^(-k/4), k = 0, 1, ...,
# so that data sets of similar size share their bandwidths (and a simulated
# null distribution can be reused); a very small group makes it the largest
# bandwidth, and the list collapses to that single bandwidth.
default_bandwidths <- function(n_obs, number = 8L, largest = 0.25,
                               smallest = bandwidth_ladder(min(largest, 5 / n_obs), largest)) {
  for (arg in c("n_obs", "number", "largest", "smallest")) {
    v <- get(arg)
    if (!is.numeric(v) || length(v) != 1L || !is.finite(v) || v <= 0)
      stop(sprintf("`%s` must be a single positive number", arg), call. = FALSE)
  }
  if (number != floor(number))
    stop("`number` must be a whole number of bandwidths", call. = FALSE)
  if (smallest > largest)
    stop("`smallest` must not exceed `largest`", call. = FALSE)
  if (number == 1 || smallest == largest) return(largest)
  exp(seq(log(smallest), log(largest), length.out = number))
}

# The smallest step largest * 2^(-k/4) of the ladder that is at least h
# (h itself above `largest`, up to rounding on the ladder's own steps).
bandwidth_ladder <- function(h, largest = 0.25) {
  for (arg in c("h", "largest")) {
    v <- get(arg)
    if (!is.numeric(v) || length(v) != 1L || !is.finite(v) || v <= 0)
      refuse(arg, "must be a single positive number", sys.call())
  }
  if (h >= largest) return(h)
  k <- floor(4 * log2(largest / h) + 1e-9)
  largest * 2^(-k / 4)
}

# sqrt(2 log(1 / (2 h))) for bandwidth h on [0, 1]: the smaller the
# bandwidth, the more nearly independent windows it has, and the more its
# largest value is discounted. Zero from h = 1/2 on, where the formula's
# logarithm would turn negative.
default_corrections <- function(bandwidths) {
  if (!is.numeric(bandwidths) || any(!is.finite(bandwidths)) || any(bandwidths <= 0))
    stop("`bandwidths` must be positive numbers", call. = FALSE)
  sqrt(pmax(0, 2 * log(1 / (2 * bandwidths))))
}
