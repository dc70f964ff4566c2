\name{multiscale_test}
\alias{multiscale_test}
\alias{multiscale_test.default}
\alias{multiscale_test.formula}
\title{Multiscale test of equal regression curves, for every pair of groups}
\description{
  Tests whether several groups of data share the same regression curve. For
  every pair of groups the two groups' local linear regression estimates are
  compared over a grid of locations and a whole list of bandwidths at once,
  so no single bandwidth has to be chosen: a narrow, sharp difference shows
  at small bandwidths, a broad one at large bandwidths. Each bandwidth
  carries an additive correction so that the many small windows do not
  dominate the maximum. All pairs are decided together at the family-wise
  level \code{alpha}, with a critical value simulated from the limiting
  Gaussian field.
}
\usage{
multiscale_test(y, ...)

\method{multiscale_test}{formula}(y, data = NULL, ...)

\method{multiscale_test}{default}(y, x, group, ...)
}
\arguments{
  \item{y}{the responses, a numeric vector; or, for the formula method, a
    formula \code{response ~ design | group}.}
  \item{data}{a data frame, list or environment in which the formula's
    variables are looked up first (then in the formula's environment).}
  \item{x}{the design points, a numeric vector as long as \code{y}.}
  \item{group}{the group of each observation: a factor, or an atomic vector
    turned into one with \code{\link{factor}}. The groups are its levels, in
    level order; levels without observations are dropped with a warning.}
  \item{\dots}{further arguments, by name:
    \describe{
      \item{\code{grid}}{the locations at which the curves are compared, on
        the scale of \code{x} and within \code{range}; sorted and freed of
        repeats. Default: 50 evenly spaced points over \code{range}, its ends
        included (\code{\link{default_grid}}).}
      \item{\code{bandwidths}}{the bandwidths, on the scale of \code{x}, all
        different. Default: 8 bandwidths in geometric progression, on
        \eqn{[0, 1]} from five observations' spacing of the smallest group,
        \eqn{5 / n_{min}}{5 / n_min}, to \eqn{1/4} of the range
        (\code{\link{default_bandwidths}}); the smallest is raised where the
        design needs it, so that every window holds at least two distinct
        design points of every group.}
      \item{\code{corrections}}{the correction subtracted at each bandwidth,
        in the order of \code{bandwidths}. Default:
        \eqn{\sqrt{2 \log(1/(2h))}}{sqrt(2 log(1 / (2 h)))} for the
        bandwidth \eqn{h} on \eqn{[0, 1]} (\code{\link{default_corrections}}).}
      \item{\code{alpha}}{the family-wise level, default 0.05.}
      \item{\code{n_sim}}{the number of simulated draws, default 1000.}
      \item{\code{seed}}{a whole number that fixes the draws; default
        \code{NULL}: one is drawn from the session's random numbers (so
        \code{set.seed} before the call also makes it reproducible) and
        recorded in the result.}
      \item{\code{range}}{the interval that is mapped onto \eqn{[0, 1]}, two
        numbers enclosing every design point. Default: the range of
        \code{x}.}
      \item{\code{null}}{a simulated null distribution from
        \code{\link{simulate_null}}, or the \code{null} element of an earlier
        result: then no draws are simulated, and \code{grid},
        \code{bandwidths}, \code{corrections}, \code{n_sim} and \code{seed}
        come from it and must not be given.}
      \item{\code{workers}}{the number of processes that simulate the draws,
        default 1; more are forked with \code{\link[parallel]{mclapply}} (on
        Windows a local cluster is made for the run).}
      \item{\code{cluster}}{a cluster from the \pkg{parallel} package
        (\code{\link[parallel]{makeCluster}}), possibly spanning machines, on
        which the draws run instead; every worker must be able to load
        \pkg{compareCurves} and its libraries.}
      \item{\code{progress}}{whether to show a progress bar on the draws when
        they take more than about a second; default \code{interactive()}.}
    }}
}
\details{
  \strong{Rescaling.} The libraries work on design points in \eqn{[0, 1]}.
  The design is mapped onto it by \eqn{(x - a) / (b - a)} with
  \code{range = c(a, b)}, the grid by the same map and the bandwidths by
  \eqn{h / (b - a)}. The corrections belong to the bandwidths on
  \eqn{[0, 1]}. The result reports grid and bandwidths on the scale of
  \code{x}.

  \strong{Statistic.} For groups \eqn{j < k}, the statistic is
  \eqn{\max_{t, h} |T_{jk}(t, h)| - c(h)}{max over t and h of |T_jk(t, h)| - c(h)},
  with \eqn{T_{jk}}{T_jk} the difference of the two local linear fits at
  location \eqn{t} and bandwidth \eqn{h}, normalised by its estimated
  standard deviation, as computed by \code{\link{multiscale_stat}}. A
  position (grid point, bandwidth) where some group has fewer than two
  distinct design points in the window, or where a design point has no other
  one within the bandwidth, gives no estimate; such positions are left out
  of the maximum with a warning (with the default bandwidths there are none).

  \strong{Critical value.} Under equal curves the statistic behaves like the
  maximum, over all positions and pairs of groups, of the corrected absolute
  difference of independent Gaussian fields, one per group, whose covariance
  over the positions is given by \code{\link{cov_matrix}}. Each draw takes,
  for every group, a Gaussian vector with that covariance and reduces the
  draw with \code{\link{peak_draw}} and each position's correction. The
  covariance comes from a numerical integration: it is symmetric but may be
  singular or slightly indefinite. It is factored by its symmetric eigen
  decomposition, with negative eigenvalues (and positive ones below the
  rounding level of the largest) set to zero, which gives the nearest
  positive semi-definite matrix; \code{summary} reports how many were set to
  zero. The critical value is the
  \eqn{\lceil (1 - \alpha)(n_{sim} + 1) \rceil}{ceiling((1 - alpha) (n_sim + 1))}-th
  smallest of the simulated corrected maxima, and the p-value of a pair is
  \eqn{(1 + \#\{\textrm{maxima} \ge \textrm{statistic}\}) / (n_{sim} + 1)}{(1 + #(maxima >= statistic)) / (n_sim + 1)},
  so a pair is declared different exactly when its statistic exceeds the
  critical value, which is exactly when its p-value is at most \code{alpha}.
  The probability that any pair of groups with equal curves is declared
  different is then about \code{alpha}, in the limit of large samples.

  \strong{Reproducibility.} The draws are simulated in blocks of 100. Block
  \eqn{b} uses the \eqn{b}-th L'Ecuyer-CMRG stream of the seed
  (\code{\link[parallel]{nextRNGStream}}), whichever process runs it, so the
  result depends on the seed alone, not on \code{workers}, \code{cluster} or
  \code{progress}, and the first draws of a longer run are the draws of a
  shorter one. The session's random-number state (\code{.Random.seed} and
  the generator kinds) is left as it was, except that a missing \code{seed}
  takes one number from it.

  The null distribution does not depend on the data, only on the grid, the
  bandwidths, their corrections and the number of groups. A simulation study
  that runs the test on many data sets simulates it once with
  \code{\link{simulate_null}} and passes it as \code{null}.
}
\value{
  An object of class \code{"multiscale_test"}, a list with
  \item{pairs}{a data frame with one row per pair of groups: \code{group1},
    \code{group2}, \code{statistic}, \code{p_value} and \code{differ}
    (\code{TRUE} where the curves differ at level \code{alpha}).}
  \item{statistic}{the matrix from \code{\link{multiscale_stat}}: row
    \eqn{k}, column \eqn{j} holds the pair \eqn{j < k}.}
  \item{critical_value, alpha, n_sim, seed}{as described above.}
  \item{grid, bandwidths}{on the scale of \code{x}.}
  \item{corrections}{one per bandwidth.}
  \item{valid}{a logical matrix, grid points by bandwidths: the positions
    that enter the statistic.}
  \item{range}{the interval mapped onto \eqn{[0, 1]}.}
  \item{sizes}{the number of observations of each group.}
  \item{null}{the simulated null distribution (class
    \code{"multiscale_null"}, see \code{\link{simulate_null}}), reusable as
    \code{null} for further data sets.}
  \item{data, labels, call}{the data (with the rescaled design
    \code{x01}), the variable names and the call, for the methods.}
  \code{print} shows one line per pair with its statistic, p-value and
  decision, then the critical value, \code{alpha}, the number of draws and
  the grid and bandwidths; \code{summary} adds the bandwidths with their
  corrections, the rescaling and the factorisation of the covariance;
  \code{\link{plot.multiscale_test}} draws the curves and where they differ.
}
\seealso{\code{\link{simulate_null}}, \code{\link{plot.multiscale_test}},
  \code{\link{position_stats}}, \code{\link{multiscale_stat}}}
\examples{
set.seed(1)
n <- 60
x <- runif(3 * n, 0, 10)
group <- rep(c("A", "B", "C"), each = n)
y <- sin(x / 2) + 1.5 * (group == "C") * exp(-(x - 6)^2 / 0.5) + rnorm(3 * n, sd = 0.3)
d <- data.frame(y, x, group)
r <- multiscale_test(y ~ x | group, data = d, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), n_sim = 200, seed = 1)
r
summary(r)

# the limiting Gaussian field: its null depends on the set-up alone and
# serves another data set of the same set-up
g <- multiscale_test(y ~ x | group, data = d, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), calibration = "gaussian",
                     n_sim = 200, seed = 1)
d$y <- sin(d$x / 2) + rnorm(3 * n, sd = 0.3)
multiscale_test(y ~ x | group, data = d, null = g$null, range = g$range)
}
