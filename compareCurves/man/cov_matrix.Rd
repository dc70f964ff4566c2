\name{cov_matrix}
\alias{cov_matrix}
\title{Covariance of the limiting Gaussian field}
\description{
  The covariance matrix of the limiting Gaussian field of the normalised local
  linear estimates over a list of (point, bandwidth) pairs. Calls the routine
  \code{cov_matrix} of the library \code{gauss_field} through
  \code{\link{.C}}.
}
\usage{
cov_matrix(points, widths, complete = FALSE)
}
\arguments{
  \item{points}{numeric vector: the points of the pairs.}
  \item{widths}{numeric vector of the same length: the bandwidths of the
    pairs; pair \eqn{k} is \code{(points[k], widths[k])}.}
  \item{complete}{\code{FALSE} for the matrix as the library fills it,
    \code{TRUE} for the completed symmetric matrix.}
}
\details{
  The element in row \eqn{r}, column \eqn{c < r} is the covariance of pair
  \eqn{c} (taken first) with pair \eqn{r}. The numerical integral runs over
  the first pair's nodes, so exchanging the pairs changes the last digits: the
  completed matrix copies each element below the diagonal to its mirror
  position above it. Its diagonal holds each pair's covariance with itself,
  obtained from the library as the element below the diagonal of the two-pair
  list \code{(points[k], widths[k])} twice, one call per pair. That value is
  about 0.5, not 1: the field's covariance carries a factor 1/2.

  Missing values: \code{NA} in \code{points} or \code{widths} is refused with
  an error. NaN and \eqn{\pm}Inf are passed to the library; every element of
  a pair with a NaN or infinite point or bandwidth is NaN, as is every element
  of a pair that lies more than one bandwidth outside [0, 1] or has a
  negative bandwidth.

  Refused with an error of class \code{compareCurves_input_error} that names
  the argument: non-numeric input, lengths that differ, more than 46340 pairs
  (the element indices of the matrix would overflow 32-bit arithmetic), and a
  \code{complete} that is not \code{TRUE} or \code{FALSE}.
}
\value{
  A square numeric matrix of order \code{length(points)}. With
  \code{complete = FALSE} the elements below the diagonal are filled and the
  diagonal and the upper triangle are \code{NA}; with \code{complete = TRUE}
  the matrix is symmetric.
}
\seealso{\code{\link{multiscale_stat}}, \code{\link{peak_draw}}}
\examples{
cov_matrix(c(0.5, 0.55, 0.5), c(0.1, 0.1, 0.2))
cov_matrix(c(0.5, 0.55, 0.5), c(0.1, 0.1, 0.2), complete = TRUE)
}
