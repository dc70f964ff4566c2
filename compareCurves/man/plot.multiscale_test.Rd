\name{plot.multiscale_test}
\alias{plot.multiscale_test}
\title{Plot of a multiscale test: the curves, and where they differ}
\description{
  The first panel shows the data and each group's local linear curve
  (Epanechnikov kernel) at one bandwidth. Then, for every pair of groups
  shown, a map over location (horizontal) and bandwidth (vertical, on a log
  scale) marks the positions where the pair's absolute normalised difference
  less the bandwidth's correction exceeds the critical value, in the colour
  of the group whose curve lies higher there. Positions left out of the
  statistic are white. The maps come from \code{\link{position_stats}}.
}
\usage{
\method{plot}{multiscale_test}(x, pairs = NULL, bandwidth = NULL, col = NULL, ...)
}
\arguments{
  \item{x}{a result of \code{\link{multiscale_test}}.}
  \item{pairs}{the pairs to map: row numbers of \code{x$pairs} or names such
    as \code{"A vs B"}. Default: every pair whose curves differ.}
  \item{bandwidth}{the bandwidth of the curves, on the scale of the design.
    Default: the middle one of the test's bandwidths.}
  \item{col}{one colour per group.}
  \item{\dots}{further graphical parameters for the first panel.}
}
\value{\code{x}, invisibly.}
\examples{
set.seed(1)
x <- runif(150, 0, 10)
group <- rep(c("A", "B", "C"), each = 50)
y <- sin(x / 2) + 1.5 * (group == "C") * exp(-(x - 6)^2 / 0.5) + rnorm(150, sd = 0.3)
r <- multiscale_test(y, x, group, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), n_sim = 200, seed = 1)
plot(r)
}
