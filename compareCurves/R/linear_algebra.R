# The decompositions and products that shape a result, computed by the
# package's own library (resample_stat) with a fixed order of operations,
# so that they have the same bits on every platform and under any BLAS,
# LAPACK or thread count: the subject correction's eigen decompositions
# (cyclic Jacobi), the Gaussian field's factor (Householder reduction and
# QL iterations) and the
# product of the factor with the normal draws. R's eigen() and %*% go
# through the system's LAPACK and BLAS, whose bits depend on the library,
# its version and its number of threads.

# The subject correction of the noise: for each block of observations
# (`blocks`, a list of index vectors into e), the residuals e[own] times
# V diag(1 / sqrt(pmax(lambda, floor))) V', lambda and V the eigenvalues and
# vectors of I - (H + H')/2, H the block of the hat matrix of `pilot`
# (local_fit(x01, y, x01, h)) between the observations `own`: row i,
# column j the weight of y_j in the fit at x_i, from the window sums the
# pilot holds at x_i, or the window's mean for a fallback row. The library
# builds H, decomposes and multiplies; R passes the pilot's rows. Returns
# the corrected values of all blocks, in the order of unlist(blocks).
subject_noise <- function(e, x01, blocks, h, pilot, floor = 0.05) {
  own <- unlist(blocks, use.names = FALSE)
  routine <- entry_routine("subject_noise")
  .C(routine, n_blocks = length(blocks),
     block_sizes = as.integer(lengths(blocks)), x = as.double(x01[own]),
     s1 = as.double(pilot$s1[own]), s2 = as.double(pilot$s2[own]),
     den = as.double(pilot$den[own]), fallback = as.integer(pilot$bad[own]),
     count = as.double(pilot$count[own]), h = as.double(h), residuals = as.double(e[own]),
     floor = as.double(floor), noise = double(length(own)), NAOK = TRUE)$noise
}

# The factor of a finite symmetric matrix from its eigen decomposition:
# list(factor = n x rank matrix, the eigenvectors of the leading eigenvalues
# times their roots, rank, values = all eigenvalues, decreasing); rank is
# the least number of leading eigenvalues whose sum reaches `share` of the
# positive ones' (those above n 2^-52 times the largest).
eigen_factor <- function(covariance, share) {
  n <- nrow(covariance)
  routine <- entry_routine("field_factor")
  out <- .C(routine, covariance = as.double(covariance), n = as.integer(n),
            share = as.double(share), factor = double(n * n), rank = integer(1L),
            values = double(n), NAOK = TRUE)
  if (out$rank < 0L) stop("the eigen decomposition of the field's covariance failed", call. = FALSE)
  list(factor = matrix(out$factor, n, n)[, seq_len(out$rank), drop = FALSE], rank = out$rank,
       values = out$values)
}

# n standard normals drawn by the library from `keys` (two words in
# [0, 2^32), block_keys) by Marsaglia's polar method, with its own
# logarithm: the same bits on every platform (rnorm inverts the normal
# distribution with the C library's log).
field_normals <- function(keys, n) {
  routine <- entry_routine("field_normals")
  .C(routine, keys = as.double(keys), n = as.integer(n), normals = double(n), NAOK = TRUE)$normals
}

# Draws of n_groups fields from the factor and standard normals (rank x
# n_draws (n_groups - 1), column d + n_draws (j - 1) field j of draw d),
# combined by `contrasts` (n_groups x (n_groups - 1)): the (n_points n_draws)
# x n_groups matrix whose rows p + n_points (d - 1) are position p of draw d.
field_values <- function(factor, normals, n_draws, contrasts) {
  n_points <- nrow(factor)
  n_groups <- nrow(contrasts)
  routine <- entry_routine("field_draws")
  # .C keeps the matrix's dimensions on the values it returns
  out <- .C(routine, factor = factor, n_points = as.integer(n_points),
            rank = as.integer(ncol(factor)), normals = as.double(normals),
            n_draws = as.integer(n_draws), n_groups = as.integer(n_groups),
            contrasts = as.double(contrasts), values = matrix(0, n_points * n_draws, n_groups),
            NAOK = TRUE)
  out$values
}
