# Plain and corrected largest pairwise difference of one simulated draw,
# through the entry routine peak_draw of the library peak_draw.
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

  routine <- entry_routine("peak_draw")
  out <- .C(routine,
            draws = as.double(draws), n_groups = as.integer(n_groups),
            n_points = as.integer(n_points), corrections = as.double(corrections),
            max_plain = double(1L), max_corrected = double(1L),
            NAOK = TRUE)
  c(max_plain = out$max_plain, max_corrected = out$max_corrected)
}
