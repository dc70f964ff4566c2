\name{multiscale_test-methods}
\alias{multiscale_test-methods}
\alias{as.data.frame.multiscale_test}
\alias{nobs.multiscale_test}
\alias{formula.multiscale_test}
\alias{tidy.multiscale_test}
\alias{glance.multiscale_test}
\alias{print.multiscale_test}
\alias{summary.multiscale_test}
\alias{print.summary.multiscale_test}
\title{Methods for the result of a multiscale test}
\description{
  \code{print} shows the formula, the groups and their sizes (wrapped to the
  console's width), the observations dropped by \code{na.action}, one line
  per pair (with the whole-curve look also the look that found the
  difference), how the p-values were found, the critical value and the
  set-up, and how many notes on the data the test has; with more than
  \code{max_pairs} pairs only the differing ones are listed. A pair's
  statistic is its largest normalised difference less that bandwidth's
  correction, so it is below 0 when no difference reaches its correction
  (print then says so); its sign says nothing about which curve is higher
  (see \code{\link{regions}}). \code{summary} adds the design's rescaling,
  the grid, the positions compared, the bandwidths with their corrections,
  quantiles of the null maxima, with the whole-curve look each pair's look,
  p-values of each look, common range and effect, and the notes in full. A
  design of dates, date-times or durations is shown in its kind, bandwidths
  as durations; every bandwidth is written with three significant digits
  (more where two would look alike), the same in the plot.
  \code{as.data.frame} and \code{tidy} give one row per pair, \code{glance}
  one row for the test, \code{nobs} the number of observations used and
  \code{formula} the formula. \code{tidy} and \code{glance} are methods for
  the generics of the \pkg{generics} package (also those of \pkg{broom}),
  registered when that package is loaded.
}
\usage{
\method{print}{multiscale_test}(x, digits = 4L, max_pairs = 20L, ...)
\method{summary}{multiscale_test}(object, ...)
\method{print}{summary.multiscale_test}(x, digits = 4L, ...)
\method{as.data.frame}{multiscale_test}(x, row.names = NULL, optional = FALSE, ...)
\method{nobs}{multiscale_test}(object, ...)
\method{formula}{multiscale_test}(x, ...)
tidy.multiscale_test(x, ...)
glance.multiscale_test(x, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{multiscale_test}}.}
  \item{digits}{significant digits shown.}
  \item{max_pairs}{the most pairs listed one per line.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}};
    \code{optional} is not used.}
  \item{\dots}{not used.}
}
\value{
  \code{as.data.frame}: the \code{pairs} table (\code{group1},
  \code{group2}, \code{statistic}, \code{p_value}, \code{differ}, and
  whatever further columns the test records: with the whole-curve look
  \code{look}, \code{p_local}, \code{p_whole}, \code{effect},
  \code{effect_lower}, \code{effect_upper}, see
  \code{\link{multiscale_test}}) with \code{critical_value} and
  \code{alpha}. \code{tidy}: \code{group1}, \code{group2},
  \code{statistic}, \code{p.value}, \code{differ}, \code{look} (which
  look found the difference: \code{"local"}, \code{"whole curve"},
  \code{"both"}, or \code{"-"}), \code{method}, and with the whole-curve
  look \code{estimate}, \code{conf.low} and \code{conf.high} (the effect:
  the average difference group1 minus group2 of the two curves over their
  common range, and its bootstrap interval).
  \code{glance}: \code{groups}, \code{pairs}, \code{pairs_differ},
  \code{p.value} (the p-value of \dQuote{all curves equal}: the smallest
  of the pairs' family-wise p-values, which with the local look alone is
  the largest statistic of all pairs against the same maxima; the quantity
  to set beside the p-value of a global test of equal curves),
  \code{critical_value} (the local windows' alone), \code{alpha},
  \code{look}, \code{calibration}, \code{subjects}, \code{n_sim},
  \code{nobs}, \code{grid_points}, \code{bandwidths}. \code{print} and
  \code{summary} show the same p-value of all curves equal below the
  pairs; \code{summary} also each pair's look, \code{p_local},
  \code{p_whole}, common range, effect and interval.
}
\examples{
r <- multiscale_test(uptake ~ conc | Type, data = CO2, n_sim = 200, seed = 1)
as.data.frame(r)
nobs(r)
if (requireNamespace("generics", quietly = TRUE)) {
  generics::tidy(r)
  generics::glance(r)
}
}
