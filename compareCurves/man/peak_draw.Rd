\name{peak_draw}
\alias{peak_draw}
\title{Largest pairwise difference of one simulated draw}
\description{
  Reduces one draw of values of several groups at several positions to the
  largest absolute difference between two groups at the same position, plain
  and after a correction per position. Calls the routine \code{peak_draw} of
  the library \code{peak_draw} through \code{\link{.C}}.
}
\usage{
peak_draw(draws, corrections)
}
\arguments{
  \item{draws}{numeric matrix with one row per position and one column per
    group.}
  \item{corrections}{numeric vector with one element per row of
    \code{draws}: the correction of that position, the same for every pair
    of groups.}
}
\details{
  \code{max_plain} is the largest of 0 and every
  \code{abs(draws[k, i] - draws[k, j])} over groups \eqn{i < j} and positions
  \eqn{k}; \code{max_corrected} the largest of 0 and every
  \code{abs(draws[k, i] - draws[k, j]) - corrections[k]}. Both start at 0 and
  are replaced only by a strictly greater value, so neither is negative or
  NaN. With fewer than two groups or no position both are 0.

  Missing values: \code{NA} in \code{draws} or \code{corrections} is refused
  with an error. NaN and \eqn{\pm}Inf are passed to the library: a NaN
  difference or corrected difference is skipped; an infinite difference makes
  \code{max_plain} Inf, and \code{max_corrected} too where the correction is
  finite.

  Refused with an error of class \code{compareCurves_input_error} that names
  the argument: a \code{draws} that is not a numeric matrix or has more than
  2147483647 elements, and \code{corrections} that is not numeric or whose
  length is not \code{nrow(draws)}.
}
\value{
  A named numeric vector \code{c(max_plain = , max_corrected = )}.
}
\seealso{\code{\link{multiscale_stat}}, \code{\link{cov_matrix}}}
\examples{
draws <- cbind(c(1, 5, 2), c(4, 3, 0.5))   # two groups at three positions
peak_draw(draws, corrections = c(0.5, 1, 4))
}
