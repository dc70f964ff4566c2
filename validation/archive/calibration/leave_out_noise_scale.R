#!/usr/bin/env Rscript
# The resamples' noise of the calibration variants that leave a subject's own
# data out of its residuals or correct for its share of the pilot fit
# (variants.R: leave_out_subject, cluster_leverage), against the default's,
# on the two clustered earthquake data sets with the quake as the subject:
# the ratio of their mean squares near the low end of the design (x within
# 0.05 of the range from its minimum) and elsewhere.
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/archive/calibration/leave_out_noise_scale.R
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "calibration", "variants.R"))
one <- function(name, x, y, s) {
  x01 <- (x - min(x)) / diff(range(x)); s <- factor(s)
  d <- package_variant$setup(y, x01, NULL, s)$scale
  near <- x01 < 0.05
  for (v in c("leave_out_subject", "cluster_leverage")) {
    c <- variants[[v]]$setup(y, x01, NULL, s)$scale
    cat(sprintf("%-20s %-18s mean square / default's: within 0.05 of the low end %.2f (%d records), elsewhere %.2f\n",
                name, v, mean(c[near]^2) / mean(d[near]^2), sum(near), mean(c[!near]^2) / mean(d[!near]^2)))
  }
}
e <- nlme::Earthquake; one("Earthquake", e$distance, e$accel, e$Quake)
a <- datasets::attenu; a <- a[complete.cases(a[c("dist","accel","event")]), ]; one("attenu log distance", log(a$dist), a$accel, a$event)
