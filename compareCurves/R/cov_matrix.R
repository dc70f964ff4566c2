# Covariance of the limiting Gaussian field over (point, bandwidth) pairs,
# through the entry routine cov_matrix of the library gauss_field.
cov_matrix <- function(points, widths, complete = FALSE) {
  call <- sys.call()
  check_numeric(points, "points", call)
  check_numeric(widths, "widths", call)
  check_same_length(widths, "widths", length(points), "points", call)
  check_flag(complete, "complete", call)
  n <- length(points)
  check_product(n, n, "n_pairs^2", "points", call)

  routine <- entry_routine("cov_matrix")
  cov <- matrix(lower_triangle(routine, as.double(points), as.double(widths)), n, n)
  if (complete && n) {
    diag(cov) <- diagonal(routine, as.double(points), as.double(widths))
    upper <- upper.tri(cov)
    cov[upper] <- t(cov)[upper]
  }
  cov
}

# The n x n matrix as cov_matrix fills it: the elements below the diagonal
# computed, the diagonal and the upper triangle left at NA.
lower_triangle <- function(routine, points, widths) {
  n <- length(points)
  call_cov_matrix(routine, points, widths, as.integer(n), rep(NA_real_, n * n))
}

# The covariance of each pair with itself: the element below the diagonal of
# the two-pair list (p, h), (p, h), one call per pair through the routine
# looked up once, in one pass with the arguments built once.
diagonal <- function(routine, points, widths) {
  two <- 2L
  out <- double(length(points))
  for (k in seq_along(points)) {
    p <- points[k]
    h <- widths[k]
    out[k] <- call_cov_matrix(routine, c(p, p), c(h, h), two, double(4L))[2L]
  }
  out
}

# The routine's call (the package's one call of it): cov_out as filled.
call_cov_matrix <- function(routine, points, widths, n_pairs, cov_out)
  .C(routine, points = points, widths = widths, n_pairs = n_pairs, cov_out = cov_out,
     NAOK = TRUE)$cov_out
