\name{confint.multiscale_test}
\alias{confint.multiscale_test}
\alias{print.multiscale_bands}
\title{Simultaneous confidence bands for the difference of two curves}
\description{
  For each pair of groups and bandwidth, the difference of the two groups'
  local linear curves at every grid point where the pair is compared, with a
  band that holds simultaneously over all positions and pairs at the test's
  level.
}
\usage{
\method{confint}{multiscale_test}(object, parm = NULL, level = 1 - object$alpha,
    bandwidth = NULL, ...)

\method{print}{multiscale_bands}(x, ...)
}
\arguments{
  \item{object}{a result of \code{\link{multiscale_test}}.}
  \item{parm}{the pairs, as names \code{"A vs B"} or row numbers of
    \code{object$pairs}; default all.}
  \item{level}{the simultaneous coverage. The default, one minus the test's
    \code{alpha}, uses the test's critical value for the local windows
    (with the whole-curve look the one they are held to within the
    combination, \code{object$whole$local_critical}, so that the band
    excludes 0 where the local windows declare the pair different); another
    level takes the corresponding quantile of the test's null maxima of the
    local windows alone.}
  \item{bandwidth}{one or more of the test's bandwidths (on the design's
    scale), each as printed or to more digits: a number stands for the
    bandwidth nearest to it that rounds to it at the digits it shows
    (\code{3.2} for 3.2004), or for a design of dates, date-times or
    durations a duration (\code{as.difftime(3.2, units = "days")}); default
    all.}
  \item{\dots}{not used by \code{confint}; anything given is refused. For
    \code{print}, passed to \code{\link{print.data.frame}}.}
  \item{x}{a table of \code{confint}.}
}
\details{
  At grid point \eqn{t} and bandwidth \eqn{h} the band is
  \eqn{\hat m_j - \hat m_k \pm (q + c(h))\, se(t, h)}{m_j - m_k +- (q + c(h)) se(t, h)},
  with the critical value \eqn{q}, the bandwidth's correction \eqn{c(h)} and
  the standard error \eqn{se} of the difference that normalises the test's
  statistic. The band excludes 0 exactly where
  \eqn{|T(t, h)| - c(h) > q}, so at the test's level a pair is declared
  different exactly when its band leaves 0 somewhere: the regions of
  \code{\link{regions}} are where the bands exclude 0.
}
\value{
  A data frame with one row per pair, bandwidth and grid point compared:
  \code{group1}, \code{group2}, \code{bandwidth}, \code{x},
  \code{difference} (group1 minus group2), \code{std_error}, \code{lower},
  \code{upper} and \code{differ}; attributes \code{level} and
  \code{critical_value}. With a design of dates, date-times or durations,
  \code{x} is of that kind and \code{bandwidth} a duration
  (\code{difftime}). Of class \code{multiscale_bands}, a data frame; an
  empty one prints as \code{none}.
}
\seealso{\code{\link{regions}}, \code{\link{plot.multiscale_test}}}
\examples{
set.seed(1)
x <- runif(150, 0, 10)
group <- rep(c("A", "B", "C"), each = 50)
y <- sin(x / 2) + 1.5 * (group == "C") * exp(-(x - 6)^2 / 0.5) + rnorm(150, sd = 0.3)
r <- multiscale_test(y, x, group, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), n_sim = 200, seed = 1)
band <- confint(r, parm = "A vs C", bandwidth = 1.5)
head(band)
}
