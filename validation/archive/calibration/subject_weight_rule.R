#!/usr/bin/env Rscript
# A stricter positions rule for repeated measures, tried on "Earthquake by
# quake" (whole quakes split in halves, subject = quake) and BodyWeight (the
# benchmark's splits and seeds, benchmark.R): instead of counting the
# subjects with an observation in the window (the package's rule, at least
# min_subjects of each group), require min_subjects *effective* subjects,
# (sum_s V_s)^2 / sum_s V_s^2, where V_s is subject s's share of the window's
# local linear fit:
#   --share=sum     V_s = (sum of its weights)^2: the share when a subject's
#                   residuals move together
#   --share=squares V_s = sum of its squared weights: the share under
#                   independent noise
#   --share=count   the package's own rule (for comparison)
# Prints the rejection rate at alpha = 0.05 and the splits refused (no
# position left).
#
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/archive/calibration/subject_weight_rule.R --share=sum [--reps=300] [--cores=5]
suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})
source(file.path("validation", "script_options.R"))
share <- option("share", "count")
reps <- as.integer(option("reps", 300))
cores <- as.integer(option("cores", 5))
ns <- asNamespace("compareCurves")

effective_positions <- function(x, subject, grid01, bw01) {
  t <- rep(grid01, length(bw01))
  h <- rep(bw01, each = length(grid01))
  s <- as.integer(factor(subject))
  ok <- vapply(seq_along(t), function(j) {
    d <- x - t[j]
    k <- pmax(0, h[j]^2 - d^2)
    w <- k * (sum(k * d * d) - d * sum(k * d))
    if (!any(w != 0)) return(FALSE)
    V <- if (share == "sum") tapply(w, s, sum)^2 else tapply(w * w, s, sum)
    sum(V)^2 / sum(V^2) >= get("min_subjects", ns)
  }, NA)
  matrix(ok, length(grid01), length(bw01))
}
if (share != "count") utils::assignInNamespace("subject_positions", effective_positions, ns)

source(file.path("validation", "calibration", "real_data_sets.R"))
RNGkind("L'Ecuyer-CMRG")
# benchmark.R's seeds: its 33 simulated scenarios come first
data_seed <- function(k, r) (20261222L + 7919L * k + 104729L * r) %% .Machine$integer.max
for (name in c("Earthquake by quake", "BodyWeight")) {
  k <- 33L + match(name, vapply(real_data_sets, `[[`, "", "name"))
  entry <- real_data_sets[[k - 33L]]
  o <- unlist(mclapply(seq_len(reps), function(r) {
    set.seed(data_seed(k, r))
    d <- real_null_data(entry)
    t <- suppressWarnings(multiscale_test(d$y, d$x, d$group, subject = d$subject, seed = r,
                                          progress = FALSE))
    pv <- t$pairs$p_value
    if (all(is.na(pv))) NA else min(pv, na.rm = TRUE) <= 0.05
  }, mc.cores = cores))
  cat(sprintf("%-20s share %-7s rate %.3f (%d splits), refused %d\n", name, share,
              mean(o, na.rm = TRUE), sum(!is.na(o)), sum(is.na(o))))
}
