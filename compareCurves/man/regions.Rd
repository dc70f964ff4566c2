\name{regions}
\alias{regions}
\alias{print.multiscale_regions}
\title{Where two groups' curves differ, as a table}
\description{
  For each pair of groups of a \code{\link{multiscale_test}}, the maximal
  runs of neighbouring grid points at which the test declares the pair
  different, at each bandwidth (or across bandwidths), with the group whose
  curve lies higher there and the largest normalised difference inside;
  a pair the whole-curve look declares different is one more region, its
  common range.
}
\usage{
regions(object, pairs = NULL, combine = FALSE)

\method{print}{multiscale_regions}(x, ...)
}
\arguments{
  \item{object}{a result of \code{\link{multiscale_test}}.}
  \item{pairs}{the pairs, as names \code{"A vs B"} (either order) or row
    numbers of \code{object$pairs}; default all.}
  \item{combine}{\code{FALSE}: one set of runs per bandwidth.
    \code{TRUE}: the runs of grid points that differ at any bandwidth (with
    the same group higher), with the range of bandwidths involved.}
  \item{x}{a table of \code{regions}.}
  \item{\dots}{passed to \code{\link{print.data.frame}}.}
}
\details{
  A position (grid point \eqn{t}, bandwidth \eqn{h}) differs when
  \eqn{|T(t, h)| - c(h)} exceeds the test's critical value for the local
  windows (with the whole-curve look, the one they are held to within the
  combination, \code{object$whole$local_critical}), the rule by which the
  local windows decide the pair. A pair that the whole-curve look declares
  different (its \code{look} \code{"whole curve"} or \code{"both"}) gets
  a row with \code{look = "whole curve"}: \code{from} and \code{to} the
  ends of its common range (where both groups have data), \code{higher}
  the group whose curve is higher on average there (the sign of the
  pair's \code{effect}), \code{normalised} \code{NA} and
  \code{bandwidth} the effect's. A run ends where the next grid point does
  not differ, differs with the other group higher, or is not compared.
  \code{from} and \code{to} are the first and last grid points of the run:
  the curves differ around them, to about half a grid step beyond. The
  per-position values come from the test (\code{object$per_position}), so
  nothing is computed again.
}
\value{
  A data frame, one row per run, ordered by pair, bandwidth and location:
  \code{group1}, \code{group2}, \code{from}, \code{to}, \code{higher} (the
  group whose curve lies higher), \code{normalised} (the signed normalised
  difference \eqn{T}, group1 minus group2, largest in absolute value inside
  the run), \code{bandwidth} (where it is reached; with
  \code{combine = TRUE} also \code{smallest} and \code{largest}, the
  bandwidths at which some point of the run differs), \code{points}
  (grid points in the run) and \code{look} (\code{"local"}, or
  \code{"whole curve"} for a common range). No rows when no pair differs;
  its print then says \code{none}. With a design of dates, date-times or
  durations, \code{from} and \code{to} are of that kind and the bandwidths
  are durations (\code{difftime}). Of class \code{multiscale_regions}, a
  data frame.
}
\seealso{\code{\link{confint.multiscale_test}}, \code{\link{plot.multiscale_test}}}
\examples{
set.seed(1)
x <- runif(150, 0, 10)
group <- rep(c("A", "B", "C"), each = 50)
y <- sin(x / 2) + 1.5 * (group == "C") * exp(-(x - 6)^2 / 0.5) + rnorm(150, sd = 0.3)
r <- multiscale_test(y, x, group, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), n_sim = 200, seed = 1)
regions(r)
regions(r, combine = TRUE)
}
