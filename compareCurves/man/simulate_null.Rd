\name{simulate_null}
\alias{simulate_null}
\title{Simulated null distribution of the multiscale statistic}
\description{
  Simulates the largest corrected pairwise difference of independent
  Gaussian fields, one per group, over all (grid point, bandwidth)
  positions: the distribution of the multiscale statistic when all curves
  are equal. It depends on the grid, the bandwidths, their corrections and
  the number of groups, not on the data, so one simulation serves any number
  of calls of \code{\link{multiscale_test}} with the same set-up.
}
\usage{
simulate_null(grid = default_grid(), bandwidths,
              corrections = default_corrections(bandwidths), n_groups,
              n_sim = 1000L, seed = NULL, workers = 1L, cluster = NULL,
              progress = TRUE)
}
\arguments{
  \item{grid}{grid points in \eqn{[0, 1]} (the rescaled design interval);
    sorted and freed of repeats.}
  \item{bandwidths}{bandwidths on \eqn{[0, 1]}, positive and all different,
    for example \code{\link{default_bandwidths}(n_obs)}.}
  \item{corrections}{the correction of each bandwidth, in the order of
    \code{bandwidths}.}
  \item{n_groups}{the number of groups, at least 2.}
  \item{n_sim}{the number of draws.}
  \item{seed}{a whole number that fixes the draws, or \code{NULL} to take one
    from the session's random numbers.}
  \item{workers, cluster, progress}{how the draws run: see
    \code{\link{multiscale_test}}.}
}
\details{
  The positions are all pairs of a grid point and a bandwidth, the grid
  running fastest. Their covariance is \code{\link{cov_matrix}(points,
  widths, complete = TRUE)}; it is factored by its symmetric eigen
  decomposition with negative eigenvalues set to zero, since the numerical
  integration behind it can make it singular or slightly indefinite. The
  factor keeps the leading eigenvalues up to a share \eqn{1 - 10^{-6}} of the
  sum of the positive ones: measured with 20,000 draws, this moves the 90,
  95 and 99 per cent quantiles of the corrected maxima by at most 0.0011,
  about a tenth of their Monte Carlo standard error, and narrows the factor
  by 16 to 29 per cent. The decomposition (Householder reduction to
  tridiagonal form and QL iterations) and the product of the factor with
  the normal draws are the package's own, in its library
  \code{resample_stat} (\code{field_factor}, \code{field_draws}), with a
  fixed order of operations, and so are the standard normals themselves
  (\code{field_normals}: Marsaglia's polar method on uniforms from two
  32-bit words of the block's stream, with the library's own logarithm,
  not \code{rnorm}, which calls the C library's \code{log}): the draws
  have the same bits under any BLAS or LAPACK, any number of their threads
  and on every platform. Each
  draw is the maximum that \code{\link{peak_draw}} finds over the pairwise
  differences of independent Gaussian vectors with that covariance, one per
  group, each position with the correction of its bandwidth. Since only
  differences count, the \eqn{G} vectors are made from \eqn{G - 1}
  independent ones combined by orthonormal contrasts, which gives the
  differences exactly the same joint distribution with a \eqn{G}-th fewer
  random numbers. The draws run in blocks of 100 with one
  L'Ecuyer-CMRG stream per block, so the result depends on the seed alone;
  the session's random-number state is restored.

  The blocks run in this process, on \code{workers} forked processes or on
  \code{cluster}; when neither is asked for and a \code{future} plan other
  than sequential is set (\code{future::plan()}), they run on that plan
  through the \pkg{future} package, so a multisession, cluster or batch-scheduler
  backend serves as well. Every backend gives the same draws. A block whose
  forked worker dies, or whose future fails, is run again in this process
  from its own stream, with a warning, so the result stays the same.

  The factor of the covariance is kept for the session under its grid and
  bandwidths, so a new seed or number of groups on a known grid costs only
  the draws; \code{simulate_null} itself always draws. The null that
  \code{\link{multiscale_test}} simulates for \code{calibration =
  "gaussian"} with a \code{seed} is kept too, under its whole set-up (grid,
  bandwidths, corrections, groups, draws and seed), and a test that repeats
  the set-up takes it from there. \code{options(compareCurves.cache = FALSE)}
  turns both off.
}
\value{
  An object of class \code{"multiscale_null"}: a list with \code{grid},
  \code{bandwidths} and \code{corrections} (sorted by bandwidth),
  \code{n_groups}, \code{n_sim}, \code{seed}, the simulated
  \code{max_corrected} and \code{max_plain} of every draw, and \code{eigen}
  (the number of positions, the rank kept, the number of positive
  eigenvalues, the share of their sum that was kept, the number of negative
  eigenvalues, the smallest and largest eigenvalue, and the share of the
  spectrum's absolute mass that was clipped).
}
\seealso{\code{\link{multiscale_test}}}
\examples{
null <- simulate_null(grid = seq(0, 1, by = 0.1), bandwidths = c(0.1, 0.2),
                      n_groups = 3, n_sim = 200, seed = 1)
null
quantile(null$max_corrected, 0.95)
}
