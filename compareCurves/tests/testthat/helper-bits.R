# Doubles compared by their bit patterns, written as 16 hex digits (most
# significant first): tells -0.0 from +0.0 and one NaN from another.
bits <- function(x) {
  x <- as.double(x)
  if (!length(x)) return(character())
  hex <- matrix(as.character(writeBin(x, raw(), endian = "big")), nrow = 8L)
  do.call(paste0, lapply(1:8, function(byte) hex[byte, ]))
}

from_bits <- function(hex) {
  if (!length(hex)) return(double())
  bytes <- unlist(lapply(hex, function(h) substring(h, seq(1, 15, 2), seq(2, 16, 2))))
  readBin(as.raw(strtoi(bytes, 16L)), "double", n = length(hex), endian = "big")
}

# Same bits everywhere; where `nan_bits_fixed` is FALSE two NaNs match
# whatever their sign and payload (a NaN made by 0/0 or a square root).
comparable_bits <- function(actual, expected, nan_bits_fixed) {
  a <- bits(actual)
  e <- bits(expected)
  if (!nan_bits_fixed && length(a) == length(e)) {
    both <- is.nan(as.double(actual)) & is.nan(as.double(expected))
    a[both] <- e[both] <- "NaN"
  }
  list(actual = a, expected = e)
}

same_bits <- function(actual, expected, nan_bits_fixed = TRUE) {
  b <- comparable_bits(actual, expected, nan_bits_fixed)
  identical(b$actual, b$expected)
}

expect_same_bits <- function(actual, expected, nan_bits_fixed = TRUE) {
  b <- comparable_bits(actual, expected, nan_bits_fixed)
  expect_identical(b$actual, b$expected)
}

# The shared conformance cases of the C++ tests: the environment variable
# COMPARECURVES_CONFORMANCE, else native/tests/conformance/cases.txt in a
# folder above this one (the package sits at the root of the repository).
conformance_file <- function() {
  given <- Sys.getenv("COMPARECURVES_CONFORMANCE")
  if (nzchar(given)) return(given)
  dir <- normalizePath(".", winslash = "/")
  repeat {
    candidate <- file.path(dir, "native", "tests", "conformance", "cases.txt")
    if (file.exists(candidate)) return(candidate)
    parent <- dirname(dir)
    if (parent == dir) return("")
    dir <- parent
  }
}
