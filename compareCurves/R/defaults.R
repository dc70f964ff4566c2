# Defaults of the test: the grid of locations, the bandwidths and the
# correction of each bandwidth, all on the rescaled design interval [0, 1]
# (core: exported, and used by the core's set-up).

default_grid <- function(n = 50L) {
  call <- sys.call()
  n <- check_count(n, "n", 1, call)
  if (n == 1L) return(0.5)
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
  call <- sys.call()
  if (missing(n_obs) && missing(smallest))
    refuse("n_obs", "is missing: give the size of the smallest group, or `smallest`", call)
  # n_obs and largest before smallest, whose default is computed from them
  for (arg in c("n_obs", "largest", "smallest")[c(!missing(n_obs), TRUE, TRUE)]) {
    v <- get(arg)
    if (!is.numeric(v) || length(v) != 1L || !is.finite(v) || v <= 0)
      refuse(arg, "must be a single positive number", call)
  }
  number <- check_count(number, "number", 1, call)
  if (smallest > largest)
    refuse("smallest", sprintf("(%g) must not exceed `largest` (%g)", smallest, largest), call)
  if (number == 1L || smallest == largest) return(largest)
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
  call <- sys.call()
  check_finite(bandwidths, "bandwidths", call)
  check_positive(bandwidths, "bandwidths", call)
  sqrt(pmax(0, 2 * log(1 / (2 * bandwidths))))
}
