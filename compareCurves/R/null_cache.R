# A cache for the session: simulated null distributions by their set-up and
# factors of the field's covariance by their grid and bandwidths. A set-up
# repeats when a test is run again or on new data of the same design size
# (the default bandwidths come from a fixed ladder), and then its null costs
# a look-up. Entries are results of pure computations of their keys, so a hit
# gives exactly what a new computation would. The option
# compareCurves.cache = FALSE turns the cache off.

cache <- new.env(parent = emptyenv())

# How many entries of each kind are kept; the oldest goes first.
cache_limit <- c(null = 16L, factor = 4L)

# A key that tells numbers apart by their bits (hexadecimal floating point).
cache_key <- function(...)
  paste(vapply(list(...), function(v) paste(sprintf("%a", as.double(v)), collapse = ","), ""),
        collapse = "|")

cache_on <- function() isTRUE(getOption("compareCurves.cache", TRUE))

cache_get <- function(kind, key) {
  if (is.null(key) || !cache_on()) return(NULL)
  store <- cache[[kind]]
  if (is.null(store)) NULL else store[[key]]
}

cache_put <- function(kind, key, value) {
  if (!cache_on()) return(invisible())
  store <- cache[[kind]]
  if (is.null(store)) store <- list()
  store[[key]] <- value
  if (length(store) > cache_limit[[kind]]) store <- utils::tail(store, cache_limit[[kind]])
  cache[[kind]] <- store
  invisible()
}

cache_clear <- function() rm(list = ls(cache), envir = cache)
