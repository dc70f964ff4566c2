# Plain and corrected largest pairwise difference of one simulated draw,
# through the entry routine peak_draw of the library peak_draw (binding:
# call_peak_draw is the package's one call of the routine).
peak_draw <- function(draws, corrections) {
  call <- sys.call()
  if (!is.matrix(draws))
    refuse("draws", sprintf("must be a matrix with one row per position and one column per group, not %s",
                            describe(draws)), call)
  check_numeric(draws, "draws", call)
  n_points <- nrow(draws)
  n_groups <- ncol(draws)
  check_product(n_groups, n_points, "n_groups * n_points", "draws", call)
  check_numeric(corrections, "corrections", call)
  if (length(corrections) != n_points)
    refuse("corrections", sprintf("has %.0f elements, but `draws` has %.0f rows (positions)",
                                  length(corrections), n_points), call)
  out <- call_peak_draw(entry_routine("peak_draw"), as.double(draws), as.integer(n_groups),
                        as.integer(n_points), as.double(corrections))
  c(max_plain = out$max_plain, max_corrected = out$max_corrected)
}

# The plain and corrected maxima of `count` draws (a 2 x count matrix),
# whose values are the rows (position, draw) of `values`: draw d is rows
# (d - 1) n_points + 1 to d n_points, one column per group. The routine
# takes one draw per call; it is looked up once and the counts converted
# once. The draws are finite and their shapes fixed by the callers' checks
# (the Gaussian null's blocks, gaussian_null.R), so nothing is checked.
peak_draws <- function(values, n_groups, n_points, count, corrections) {
  routine <- entry_routine("peak_draw")
  rows <- seq_len(n_points)
  n_groups <- as.integer(n_groups)
  n_points <- as.integer(n_points)
  out <- matrix(0, 2L, count)
  for (d in seq_len(count)) {
    r <- call_peak_draw(routine, values[rows + (d - 1L) * n_points, ], n_groups, n_points,
                        corrections)
    out[1L, d] <- r$max_plain
    out[2L, d] <- r$max_corrected
  }
  out
}

# The routine's call, its arguments as the library takes them: draws a
# double vector of n_points x n_groups, column after column.
call_peak_draw <- function(routine, draws, n_groups, n_points, corrections)
  .C(routine, draws = draws, n_groups = n_groups, n_points = n_points,
     corrections = corrections, max_plain = double(1L), max_corrected = double(1L),
     NAOK = TRUE)
