\name{compareCurves-package}
\alias{compareCurves-package}
\alias{compareCurves}
\docType{package}
\title{Multiscale comparison of regression curves}
\description{
  R interface to three compiled libraries: \code{curve_contrast}
  (\code{\link{multiscale_stat}}), \code{gauss_field}
  (\code{\link{cov_matrix}}) and \code{peak_draw} (\code{\link{peak_draw}}).
  The package has no compiled code of its own: it loads the libraries with
  \code{\link{dyn.load}} on first use and calls their entry routines through
  \code{\link{.C}}, looked up by symbol name. Every argument is checked in R
  before the call, since the libraries check nothing.
}
\details{
  The libraries are looked for in the folder given by the option
  \code{compareCurves.libdir}, else by the environment variable
  \code{COMPARECURVES_LIBDIR}, else in the folder \file{native} of the
  installed package, where \file{tools/install-r-package.sh} puts them.
  They carry the host's shared-library suffix
  (\code{.Platform$dynlib.ext}). Unloading the package unloads the libraries
  it loaded.
}
