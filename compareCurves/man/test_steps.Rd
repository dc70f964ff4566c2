\name{test_steps}
\alias{test_steps}
\alias{run_steps}
\title{The steps of one multiscale test, for studies of its pieces}
\description{
  An internal entry, not exported, for scripts that study or extend the
  pieces of \code{\link{multiscale_test}} (the package's validation scripts
  call it as \code{compareCurves:::test_steps}): it checks its arguments as
  \code{multiscale_test} does and runs the set-up of the test, so that a
  script works on exactly the data, grid, bandwidths, positions and
  statistic the test uses, instead of rebuilding them. \code{run_steps}
  finishes the test; its result is that of \code{multiscale_test} on the
  same arguments, bit for bit, except for the recorded call and labels.
}
\usage{
test_steps(y, x, group, ..., subject = NULL, grid = NULL, bandwidths = NULL,
    corrections = NULL, alpha = 0.05,
    calibration = c("bootstrap", "gaussian", "permutation"),
    look = c("both", "local"), n_sim = NULL, seed = NULL, range = NULL,
    null = NULL, workers = 1L, cluster = NULL, progress = TRUE)

run_steps(steps)
}
\arguments{
  \item{y, x, group, subject}{the data, as for
    \code{\link{multiscale_test}}'s default method.}
  \item{...}{nothing: options are given by their full names.}
  \item{grid, bandwidths, corrections, alpha, calibration, n_sim, seed, range,
    null, workers, cluster, progress}{the options of
    \code{\link{multiscale_test}}, with the same defaults and checks.}
  \item{steps}{the result of \code{test_steps}.}
}
\value{
  \code{test_steps}: a list, the set-up of the test after its first four
  steps. Its elements include, with the observations in the test's
  canonical order (by group, then design point): \code{ys} the responses
  scaled by a power of two, \code{x01} the design mapped onto
  \eqn{[0, 1]}, \code{group}, \code{subject} (or \code{NULL}); \code{user}
  the data in the order given; \code{scale}, \code{range} and
  \code{width} of the maps; \code{grid01}, \code{bw01} and
  \code{corrections}, the grid and bandwidths on \eqn{[0, 1]} and the
  bandwidths' corrections; \code{pairs} and \code{pair_names}, the pairs
  of groups; \code{positions}, where each pair is compared (a logical
  array grid points x bandwidths x pairs); \code{calibration},
  \code{n_sim}, \code{seed}, \code{alpha} and \code{look}, the options
  in force; \code{engine}, the statistic engine of the set-up; and with
  \code{look = "both"} \code{whole}: the whole-curve look's components
  (\code{settings}), the data's global components (\code{data}) and the pairs
  that look compares (\code{ok}).

  The next steps are internal functions of the package too:
  \code{observed_statistic(steps)} gives the data's statistic and its
  per-position values; \code{engine_resamples(steps$engine, keys, setup,
  responses = TRUE)} the statistics and the responses of bootstrap
  resamples (\code{setup} from \code{bootstrap_setup(steps$ys, steps$x01,
  steps$group, steps$subject)}, two keys per resample from
  \code{block_keys}), and with \code{global = steps$whole$settings} also
  their global components; \code{calibrate(steps)} the data's statistic and the
  calibration's maxima; \code{test_result(steps, calibrate(steps), labels,
  call)} the result. \code{run_steps(steps)} is the last of these.

  \code{run_steps}: an object of class \code{"multiscale_test"}.
}
\seealso{
  \code{\link{multiscale_test}}; \code{vignette("calibration")} for what the
  calibration step computes.
}
\keyword{internal}
