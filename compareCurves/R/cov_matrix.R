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

  cov <- matrix(lower_triangle(as.double(points), as.double(widths)), n, n)
  if (complete) {
    # The diagonal: each pair with itself, as the element below the diagonal
    # of the two-pair list (p, p), (h, h).
    for (k in seq_len(n))
      cov[k, k] <- lower_triangle(rep(as.double(points[k]), 2L),
                                  rep(as.double(widths[k]), 2L))[2L]
    upper <- upper.tri(cov)
    cov[upper] <- t(cov)[upper]
  }
  cov
}

# The n x n matrix as cov_matrix fills it: the elements below the diagonal
# computed, the diagonal and the upper triangle left at NA.
lower_triangle <- function(points, widths) {
  n <- length(points)
  routine <- entry_routine("cov_matrix")
  .C(routine,
     points = points, widths = widths, n_pairs = as.integer(n),
     cov_out = rep(NA_real_, n * n),
     NAOK = TRUE)$cov_out
}
