\name{multiscale_stat}
\alias{multiscale_stat}
\title{Pairwise multiscale statistics of a grouped sample}
\description{
  For every pair of groups, the largest value over a grid of points and a list
  of bandwidths of the absolute normalised difference between the two groups'
  local linear regression estimates, less the correction of the bandwidth.
  Calls the routine \code{multiscale_stat} of the library \code{curve_contrast}
  through \code{\link{.C}}.
}
\usage{
multiscale_stat(y, x, group = NULL, grid, bandwidths, corrections, sizes = NULL)
}
\arguments{
  \item{y}{numeric vector: the responses of all observations.}
  \item{x}{numeric vector of the same length: the design points, meant to lie
    in [0, 1].}
  \item{group}{a grouping vector with one element per observation: a
    factor, or an integer, character or other atomic vector, which is turned
    into a factor with \code{\link{factor}} (levels sorted). The groups are
    the levels, in level order; a factor's unused levels are groups of size
    0. The observations are reordered group after group, keeping their order
    within a group. Give either \code{group} or \code{sizes}.}
  \item{sizes}{instead of \code{group}, for data already ordered group
    after group: the group sizes, whole numbers from 0 that add up to
    \code{length(y)}; their names, if any, name the groups.}
  \item{grid}{numeric vector: the grid points at which the estimates are
    compared.}
  \item{bandwidths}{numeric vector: the bandwidths.}
  \item{corrections}{numeric vector, one per bandwidth: the correction
    subtracted at that bandwidth.}
}
\details{
  For groups \eqn{j < k}, the statistic is the maximum over bandwidths
  \eqn{h_i} and grid points \eqn{t_m} of
  \deqn{|\sqrt{n h} (\hat m_j - \hat m_k) / \sqrt{(\hat\sigma^2_j/(p_j \hat f_j) + \hat\sigma^2_k/(p_k \hat f_k)) S(t, h)}| - c_i}{|sqrt(n h) (m_j - m_k) / sqrt((s2_j / (p_j f_j) + s2_k / (p_k f_k)) S(t, h))| - c_i}
  with the local linear fits \eqn{\hat m}, the design densities
  \eqn{\hat f}, the residual variances \eqn{\hat\sigma^2}, the group shares
  \eqn{p} and the kernel scaling \eqn{S}. At each bandwidth the first grid
  point's value starts the running maximum and a later one replaces it only
  when strictly greater, so a NaN at the first grid point (or at the first
  bandwidth) is kept, a later NaN is skipped.

  Missing values: \code{NA} in \code{y}, \code{x}, \code{group}, \code{grid},
  \code{bandwidths} or \code{corrections} is refused with an error. NaN and
  \eqn{\pm}Inf in the numeric arguments are passed to the library, where
  they propagate as IEEE arithmetic does: NaN or an infinite value in a
  group's data makes its estimates NaN, a negative bandwidth makes every value
  of that bandwidth NaN. A group of size 0 gives NaN in every element of its
  pairs. With no grid point and at least one bandwidth every pair's element
  is NaN; with no bandwidth every element is 0.

  Refused with an error of class \code{compareCurves_input_error} that names
  the argument: non-numeric data, lengths that do not match, group sizes that
  are negative, not whole or do not add up to \code{length(y)}, and counts
  whose element indices overflow 32-bit arithmetic (more than 2147483647
  elements in \code{n_groups^2} or \code{n_groups * length(grid)}). When the
  library cannot allocate its scratch memory (it grows with the number of
  observations and with groups times grid points) the function stops with an error of class
  \code{compareCurves_allocation_error} (\dQuote{cannot allocate ...}).
}
\value{
  The \code{n_groups} x \code{n_groups} matrix as the library fills it: the
  statistic of groups \eqn{j < k} in row \eqn{k}, column \eqn{j}; the diagonal
  and the upper triangle are 0. Row and column names are the group levels (or
  the names of the group sizes).
}
\seealso{\code{\link{cov_matrix}}, \code{\link{peak_draw}}}
\examples{
set.seed(1)
x <- runif(150)
group <- rep(c("a", "b", "c"), each = 50)
y <- sin(2 * pi * x) + (group == "c") * x + rnorm(150, sd = 0.2)
multiscale_stat(y, x, group, grid = seq(0.1, 0.9, by = 0.05),
                bandwidths = c(0.15, 0.25), corrections = c(0.8, 0.5))
# the same with the data already ordered, given group sizes
multiscale_stat(y, x, grid = seq(0.1, 0.9, by = 0.05), bandwidths = c(0.15, 0.25),
                corrections = c(0.8, 0.5), sizes = c(a = 50, b = 50, c = 50))
}
