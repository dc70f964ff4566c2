\name{check_bits}
\alias{check_bits}
\alias{print.compareCurves_bits}
\title{Check the compiled libraries' bits on this machine}
\description{
  Replays recorded calls of the libraries' entry routines
  (\code{multiscale_stat}, \code{cov_matrix}, \code{peak_draw}, and
  \code{bootstrap_stat}, \code{resample_stat} and \code{fit_inflation}
  of the package's own library, which compute the bootstrap calibration,
  and its \code{subject_noise}, \code{field_factor} and \code{field_draws},
  which do the linear algebra of the subject correction and of the
  Gaussian field instead of the system's BLAS and LAPACK, and
  \code{pilot_fit}, the bootstrap's pooled fit, and \code{field_normals},
  the Gaussian field's normal draws) through
  \code{\link{.C}} and compares every result with the bits recorded from
  the reference build. The libraries are meant to give the same bits on
  every platform and with every compiler; this shows whether the
  installation at hand does. The package ships 1200 such cases, 100 of each routine
  (75 of \code{bootstrap_global}, \code{field_factor}, \code{field_draws} and
  \code{field_normals}).
}
\usage{
check_bits(cases = NULL)

\method{print}{compareCurves_bits}(x, max_failures = 10L, \dots)
}
\arguments{
  \item{cases}{the name of a file of cases, or \code{NULL} for the cases
    shipped with the package.}
  \item{x}{the result of \code{check_bits}.}
  \item{max_failures}{how many failed cases to list.}
  \item{\dots}{not used.}
}
\details{
  Each line of the file is one call, \code{routine arg1 arg2 ... -> out1
  out2 ...}: every pointer argument of the routine in order (the outputs
  with their content before the call), then after \code{->} the outputs'
  contents after the call. A vector is \code{d:} followed by
  comma-separated 16-digit hexadecimal bit patterns of doubles, most
  significant digit first, or \code{i:} followed by comma-separated
  integers. Lines starting with \code{#} are comments.

  Every bit counts, the sign of zero included. Where a result of
  any routine but \code{peak_draw} is NaN only its NaN-ness is
  compared, since a NaN that arithmetic makes carries the processor's sign.
  Inputs must come back unchanged. A case whose vectors are shorter than
  its counts say is not run and counts as failed. Cases of routines that
  return their result by value, which \code{.C} cannot call, are counted
  as skipped.
}
\value{
  An object of class \code{compareCurves_bits}: a list with \code{file},
  \code{passed} and \code{failed} (cases per entry routine),
  \code{skipped} (cases of other routines), \code{failures} (a
  data frame with the line number, routine and problem of every failed
  case) and \code{ok} (\code{TRUE} when cases were found and all passed).
  Printing it shows the counts and the first failures.
}
\examples{
res <- check_bits()
res
stopifnot(res$ok)
}
