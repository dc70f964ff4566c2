\name{compareCurves-package}
\alias{compareCurves-package}
\alias{compareCurves}
\docType{package}
\title{Multiscale comparison of regression curves}
\description{
  Multiscale test of equal regression curves (\code{\link{multiscale_test}})
  and R interfaces to the compiled libraries it rests on:
  \code{curve_contrast} (\code{\link{multiscale_stat}}), \code{gauss_field}
  (\code{\link{cov_matrix}}) and \code{peak_draw} (\code{\link{peak_draw}}).
  The libraries are compiled when the package is installed and loaded when
  it loads; their entry routines are looked up by symbol name then and
  called through \code{\link{.C}}. Every argument is checked in R before
  the call, since the libraries check nothing. \code{\link{check_bits}}
  replays recorded cases to show that the installed libraries give the
  recorded bits. \code{vignette("compareCurves")} works through real data
  sets; \code{vignette("calibration")} explains how the test is
  calibrated. \code{citation("compareCurves")} says how to cite the
  package.
}
\details{
  A library that is missing, cannot be loaded or lacks an entry routine is
  reported when the package is attached, and every call that needs it
  stops with the same message.

  For developers, the option \code{compareCurves.libdir}, else the
  environment variable \code{COMPARECURVES_LIBDIR}, names another folder
  to load the libraries from (files with the host's shared-library suffix,
  \code{.Platform$dynlib.ext}); it is read when the package loads, and
  workers of a cluster are given the same folder. Unloading the package
  unloads the libraries.
}
