\name{plot.multiscale_test}
\alias{plot.multiscale_test}
\title{Plot of a multiscale test: the curves, and where they differ}
\description{
  The first panel shows the data and each group's local linear curve
  (Epanechnikov kernel) at one bandwidth, each curve drawn only over the
  range of its group's design, with a rug of each group's design points
  below the panel (one row per group, between the panel and the x axis, so
  that it leaves the y axis to the data) and a legend titled by the grouping
  variable, in the corner where it hides the fewest points. Then, for every
  pair shown, a map over location (horizontal) and bandwidth (vertical, log
  scale): each cell is shaded by the signed normalised difference of the
  pair, towards the colour of the group whose curve lies higher and darker
  the larger the difference (one scale for all maps of a plot); cells where
  the test declares the pair different carry a black dot; positions where
  the pair is not compared are grey. With \code{bands = TRUE} each map is
  followed by the pair's difference with its simultaneous band
  (\code{\link{confint.multiscale_test}}) at the bandwidth where the pair
  differs most, or, for a pair that does not differ, at the widest
  bandwidth at which it is compared.
}
\usage{
\method{plot}{multiscale_test}(x, pairs = NULL, bandwidth = NULL, bands = FALSE, col = NULL,
    max_maps = 6L, ...)
}
\arguments{
  \item{x}{a result of \code{\link{multiscale_test}}.}
  \item{pairs}{the pairs to show: names such as \code{"A vs B"} (either
    order) or row numbers of \code{x$pairs}. Only these pairs' groups are
    drawn in the first panel. Default: the differing pairs (see Details).}
  \item{bandwidth}{the bandwidth of the curves and of every band, one of
    the test's bandwidths on the scale of the design, as printed or to more
    digits, or a duration for a design of dates (as in
    \code{\link{confint.multiscale_test}}). Default: the middle one for the
    curves, and for each band its pair's own (see Description). Any number
    of bandwidths works, one included.}
  \item{bands}{whether to draw each pair's simultaneous band.}
  \item{col}{colours, one per group (recycled). By default every group of
    the test has its own colour, the same in every plot of the test
    whichever pairs are shown: up to six groups colour-blind-safe colours,
    more groups as many hues.}
  \item{max_maps}{without \code{pairs}: at most this many maps, of the
    differing pairs with the largest statistics.}
  \item{\dots}{further graphical parameters for the first panel.}
}
\details{
  Many groups: without \code{pairs}, the maps show at most \code{max_maps}
  of the differing pairs, those with the largest statistics, and a line
  under the first panel's title says how many differing pairs were left
  out. With more than 8 groups the first panel shows only the groups of the
  pairs mapped (all groups when none differs), with a legend in several
  columns in smaller type.

  The device's size: the panels are laid out in the rows and columns that
  give each at least 2.6 by 2.5 inches, as near a little wider than high as
  the device allows, so R's default 7 by 7 inches holds the curves and three
  maps, a figure of 9 by 3.4 inches the curves and two; pairs beyond that
  are left out and named in the note under the first title (a larger
  device, or \code{pairs =}, shows them). Titles shrink, or shorten, to fit
  their panel, and a map's legend takes one row or two as its panel's width
  allows. A design of dates or date-times is labelled with dates, and the
  bandwidths as \code{print} writes them (durations in the unit the axis
  title names). When no pair differs, the note says so, and says when some
  or all pairs could not be compared; a pair shown that is compared nowhere
  is titled "not comparable".

  Large data sets: above 5000 observations the first panel draws an even
  share of each group's points (5000 in all), smaller and fainter, and says
  so under its title; the curves are computed from all the data and drawn
  over the points, and the rug marks every design point to 1/2000 of the
  design range. The per-position values of the maps and bands come from the
  test (\code{x$per_position}), so nothing is computed again.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{regions}}, \code{\link{confint.multiscale_test}}}
\examples{
set.seed(1)
x <- runif(150, 0, 10)
group <- rep(c("A", "B", "C"), each = 50)
y <- sin(x / 2) + 1.5 * (group == "C") * exp(-(x - 6)^2 / 0.5) + rnorm(150, sd = 0.3)
r <- multiscale_test(y, x, group, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), n_sim = 200, seed = 1)
plot(r)
plot(r, pairs = "A vs C", bands = TRUE)
}
