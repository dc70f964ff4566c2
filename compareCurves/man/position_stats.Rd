\name{position_stats}
\alias{position_stats}
\title{Normalised differences of a test at every location and bandwidth}
\description{
  The absolute normalised difference \eqn{|T_{jk}(t, h)|}{|T_jk(t, h)|} of
  every pair of groups at every position of a \code{\link{multiscale_test}}
  where the pair is compared. The values carry the same bits as inside the
  test: a pair's statistic is the largest of these values less the
  correction of their bandwidth. The test keeps them, computed with its
  statistic, so this costs no new computation.
}
\usage{
position_stats(object)
}
\arguments{
  \item{object}{a result of \code{\link{multiscale_test}}.}
}
\value{
  An array of grid points by bandwidths by pairs (in the order of
  \code{object$pairs}), \code{NA} where the pair is not compared. The
  dimensions are named by the grid points, the bandwidths (each number as
  \code{print} shows it alone, so \code{s["0.5", , ]} picks grid point 0.5;
  for a design of dates, date-times or durations the grid points in that
  kind, \code{s["2003-05-04", , ]}, where that tells them apart) and the
  pairs (\code{"A vs B"}).
}
\examples{
set.seed(2)
x <- runif(120)
group <- rep(1:2, each = 60)
y <- x + 0.8 * (group == 2) * (x > 0.5) + rnorm(120, sd = 0.2)
r <- multiscale_test(y, x, group, grid = seq(0.1, 0.9, by = 0.2),
                     bandwidths = c(0.15, 0.3), n_sim = 100, seed = 1)
s <- position_stats(r)
max(sweep(s, 2, r$corrections), na.rm = TRUE) == r$pairs$statistic
}
