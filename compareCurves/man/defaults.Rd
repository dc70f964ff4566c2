\name{default_grid}
\alias{default_grid}
\alias{default_bandwidths}
\alias{default_corrections}
\alias{bandwidth_ladder}
\title{Default grid, bandwidths and corrections of the multiscale test}
\description{
  The defaults of \code{\link{multiscale_test}} on the rescaled design
  interval \eqn{[0, 1]}.
}
\usage{
default_grid(n = 50L)
default_bandwidths(n_obs, number = 8L, largest = 0.25,
                   smallest = bandwidth_ladder(min(largest, 5 / n_obs), largest))
default_corrections(bandwidths)
bandwidth_ladder(h, largest = 0.25)
}
\arguments{
  \item{n}{the number of grid points.}
  \item{n_obs}{the number of observations of the smallest group.}
  \item{number}{the number of bandwidths.}
  \item{largest, smallest}{the largest and smallest bandwidth.}
  \item{bandwidths}{bandwidths on \eqn{[0, 1]}.}
  \item{h}{a bandwidth on \eqn{[0, 1]}.}
}
\value{
  \code{default_grid}: \code{n} evenly spaced points from 0 to 1 (0.5 for a
  single point). \code{default_bandwidths}: \code{number} bandwidths in
  geometric progression from \code{smallest} to \code{largest}; by default
  from five observations' spacing of a group of \code{n_obs}, about ten
  observations in an interior window, to a quarter of the interval; a single
  bandwidth when \code{smallest} equals \code{largest}.
  \code{bandwidth_ladder}: the smallest step
  \eqn{\code{largest} \cdot 2^{-k/4}}{largest * 2^(-k/4)}, \eqn{k = 0, 1, \ldots},
  that is at least \code{h} (\code{h} itself above \code{largest}): the
  default smallest bandwidth is rounded up this ladder, so that data sets of
  similar size share their bandwidths, and a simulated null distribution
  (\code{\link{simulate_null}}) serves them all.
  \code{default_corrections}: \eqn{\sqrt{2 \log(1/(2h))}}{sqrt(2 log(1 / (2 h)))}
  for each bandwidth \eqn{h}, and 0 from \eqn{h = 1/2} on. A small bandwidth
  has many nearly independent windows and so more chances of a large value;
  its larger correction keeps it from dominating the maximum.
}
\examples{
default_grid(5)
h <- default_bandwidths(100)
cbind(h, correction = default_corrections(h))
}
