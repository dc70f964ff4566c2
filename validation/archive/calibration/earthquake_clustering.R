#!/usr/bin/env Rscript
# Is the clustering of nlme::Earthquake (182 records of 23 quakes) why the
# default test rejects its null row splits ("Earthquake /3" of benchmark.R)
# more often than alpha?
#
# 1. How correlated are the records of one quake: the residuals of the
#    pooled pilot fit (the fit whose residuals the bootstrap resamples),
#    standardised by their local noise level, by quake: the intraclass
#    correlation (one-way analysis of variance and a random-intercept fit),
#    its permutation p-value, and the mean product of the standardised
#    residuals of pairs of records at nearby distances, of one quake and of
#    different quakes (a variogram's view). The same for datasets::attenu
#    (the same 182 records, column event) on log distance, as benchmark.R
#    uses it.
# 2. The level of "Earthquake /3" (the benchmark's splits and seeds) with the
#    responses replaced by variants that keep or break the correlation:
#      raw        the data
#      perm       the pilot fit plus the residuals re-assigned at random
#                 across records (drawn anew for each split): no
#                 correlation, the same marginal noise, but its level no
#                 longer follows distance
#      perm_std   the pilot fit plus the local noise level times the
#                 standardised residuals re-assigned at random: no
#                 correlation, the same local level
#      perm_near  the residuals re-assigned at random within blocks of 8
#                 records adjacent in distance: the local magnitudes and
#                 signs kept, the quakes mixed
#      quake_fx   the pilot fit plus the local level times, per record,
#                 its quake's mean standardised residual plus a
#                 standardised residual of another record chosen at random:
#                 the data's quake effects kept, the rest independent
#      qcurve     the pilot fit plus the local level times, per record,
#                 its quake's own curve (the random-intercept-and-slope fit's
#                 prediction for the quake, linear in log distance) plus a
#                 remainder of another record chosen at random: the data's
#                 quake curves kept (quake 19 high near the epicentre), the
#                 rest independent
#      qcurve_sign  the same with each quake's curve given a random sign,
#                 drawn anew for each split
#      sim_rho    Gaussian noise of the local level with the intraclass
#                 correlation rho within quakes (rho = 0 and the measured
#                 one), drawn anew for each split
#      sim_curve  Gaussian quake curves (intercept and slope in log distance,
#                 the covariance of the random-intercept-and-slope fit) plus
#                 independent Gaussian noise, all times the local level
# For the simulated ones also the rate among the splits whose quake 19, with
# 7 of the 13 records within 5 km, had a near-field effect (its curve's mean
# over those records, in local noise levels) at least that of the data's
# fitted quake 19 curve (0.82).
# 3. With --more=K: the data's rate on K further independent sets of 1000
#    splits (seeds base + r, bases 11110000, 13330000, ...), and the two
#    simulations of correlated and independent noise on K further sets of
#    1000, for smaller standard errors.
#
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/archive/calibration/earthquake_clustering.R [--reps=1000] [--cores=5] [--more=K | --by-quake [--calibration-variant=NAME]]
suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})
source(file.path("validation", "script_options.R"))
reps <- as.integer(option("reps", 1000))
more <- as.integer(option("more", 0))
cores <- as.integer(option("cores", 5))
ns <- asNamespace("compareCurves")
RNGkind("L'Ecuyer-CMRG")

# Residuals of the pooled pilot fit, and their local noise level (a fit of
# the squared residuals at the pilot's bandwidth), on the unit interval.
pilot_parts <- function(x, y) {
  x01 <- (x - min(x)) / diff(range(x))
  pilot <- ns$local_fit(x01, y, x01, ns$pilot_bandwidth)$fit
  res <- y - pilot
  local_sd <- sqrt(pmax(ns$local_fit(x01, res^2, x01, ns$pilot_bandwidth)$fit, 1e-6))
  list(pilot = pilot, res = res, local_sd = local_sd, z = res / local_sd)
}

# One-way ANOVA intraclass correlation of z by cluster (unbalanced groups:
# n0 = (N - sum n_j^2 / N) / (J - 1)).
icc_anova <- function(z, cl) {
  cl <- factor(cl)
  n_j <- tabulate(cl)
  J <- nlevels(cl)
  N <- length(z)
  m_j <- tapply(z, cl, mean)
  msb <- sum(n_j * (m_j - mean(z))^2) / (J - 1)
  msw <- sum((z - m_j[cl])^2) / (N - J)
  n0 <- (N - sum(n_j^2) / N) / (J - 1)
  c(icc = (msb - msw) / (msb + (n0 - 1) * msw), F = msb / msw)
}
describe_clustering <- function(label, x, y, cl) {
  p <- pilot_parts(x, y)
  a <- icc_anova(p$z, cl)
  set.seed(1L)
  perm_F <- replicate(4999L, icc_anova(sample(p$z), cl)[["F"]])
  fit <- nlme::lme(z ~ 1, random = ~ 1 | cl, data = data.frame(z = p$z, cl = factor(cl)), method = "REML")
  vc <- as.numeric(nlme::VarCorr(fit)[, "Variance"])
  cat(sprintf("%s: %d records, %d clusters; standardised pilot residuals by cluster:\n", label,
              length(y), length(unique(cl))))
  cat(sprintf("  intraclass correlation: ANOVA %.2f (F = %.2f, permutation p = %.4f), random intercept (REML) %.2f\n",
              a[["icc"]], a[["F"]], (1 + sum(perm_F >= a[["F"]])) / 5000, vc[1L] / sum(vc)))
  same <- outer(cl, cl, `==`)
  dx <- abs(outer(x, x, `-`))
  zz <- outer(p$z, p$z)
  off <- upper.tri(dx)
  edges <- quantile(dx[off], c(0, 0.1, 0.25, 0.5, 1))
  cat("  mean product of standardised residuals of two records (pairs), by their distance apart:\n")
  for (b in seq_len(length(edges) - 1L)) {
    inb <- off & dx >= edges[b] & (dx < edges[b + 1L] | (b == length(edges) - 1L & dx <= edges[b + 1L]))
    cat(sprintf("    %6.1f to %6.1f apart: one quake %.2f (%4d pairs), different quakes %.2f (%5d pairs)\n",
                edges[b], edges[b + 1L], mean(zz[inb & same]), sum(inb & same),
                mean(zz[inb & !same]), sum(inb & !same)))
  }
  invisible(p)
}

eq <- nlme::Earthquake
x <- eq$distance
y0 <- eq$accel
quake <- as.character(eq$Quake)
n <- length(x)
p <- describe_clustering("nlme::Earthquake, accel ~ distance", x, y0, quake)
rho <- icc_anova(p$z, quake)[["icc"]]
near <- order(x)[seq_len(13L)]
cat("  the 13 records nearest the epicentre (distance, quake, magnitude, pilot residual):\n")
print(data.frame(distance = x[near], quake = quake[near], magnitude = eq$Richter[near],
                 residual = round(p$res[near], 3)), row.names = FALSE)
at <- datasets::attenu
describe_clustering("datasets::attenu, accel ~ log(dist)", log(at$dist), at$accel, at$event)
cat("\n")

# benchmark.R's seed of the k-th scenario's r-th data set; "Earthquake /3" is
# its 48th scenario
data_seed <- function(k, r) (20261222L + 7919L * k + 104729L * r) %% .Machine$integer.max
blocks <- split(order(x), ceiling(seq_len(n) / 8))
m_q <- tapply(p$z, quake, mean)[quake]
qi <- as.integer(factor(quake))
lx <- log(x)
curve_fit <- nlme::lme(z ~ 1, random = ~ lx | quake, data = data.frame(z = p$z, quake = factor(quake), lx = lx))
blup <- as.matrix(stats::coef(curve_fit))[levels(factor(quake)), ]
c_q <- blup[qi, 1L] + blup[qi, 2L] * lx
G <- as.matrix(nlme::getVarCov(curve_fit))
sd_within <- curve_fit$sigma
near19 <- quake == "19" & x < 5
cat(sprintf("quake curves in log distance (REML): sd of intercept %.2f, of slope %.2f, correlation %.2f, within sd %.2f; quake 19 near field: data %.2f, its fitted curve %.2f\n",
            sqrt(G[1, 1]), sqrt(G[2, 2]), G[1, 2] / sqrt(G[1, 1] * G[2, 2]), sd_within,
            mean(p$z[near19]), mean(c_q[near19])))

one <- function(r, variant, rho_sim, base = 0L) {
  set.seed(if (base == 0L) data_seed(48L, r) else base + r)
  g <- sample(rep_len(1:3, n))
  # the response's own random numbers come after the split's
  q19 <- NA
  y <- switch(variant, raw = y0,
    qcurve = p$pilot + p$local_sd * (c_q + (p$z - c_q)[sample(n)]),
    qcurve_sign = p$pilot + p$local_sd * (sample(c(-1, 1), nrow(blup), TRUE)[qi] * c_q + (p$z - c_q)[sample(n)]),
    sim_curve = {
      u <- matrix(stats::rnorm(2L * nrow(blup)), ncol = 2L) %*% chol(G)
      cq <- u[qi, 1L] + u[qi, 2L] * lx
      q19 <- mean(cq[near19])
      p$pilot + p$local_sd * (cq + sd_within * stats::rnorm(n))
    },
    perm = p$pilot + p$res[sample(n)],
    perm_std = p$pilot + p$local_sd * p$z[sample(n)],
    perm_near = {
      i <- unlist(lapply(blocks, function(b) b[sample.int(length(b))]))
      e <- numeric(n)
      e[unlist(blocks)] <- p$res[i]
      p$pilot + e
    },
    quake_fx = p$pilot + p$local_sd * (m_q + (p$z - m_q)[sample(n)]),
    sim = {
      u <- stats::rnorm(length(unique(quake)))[qi]
      q19 <- sqrt(rho_sim) * u[near19][1L]
      p$pilot + p$local_sd * (sqrt(rho_sim) * u + sqrt(1 - rho_sim) * stats::rnorm(n))
    })
  t <- suppressWarnings(multiscale_test(y, x, g, seed = r, progress = FALSE))
  pv <- t$pairs$p_value
  c(reject = if (all(is.na(pv))) NA else min(pv, na.rm = TRUE) <= 0.05, q19 = q19)
}
runs <- data.frame(variant = c("raw", "perm", "perm_std", "perm_near", "quake_fx", "qcurve",
                               "qcurve_sign", "sim", "sim", "sim_curve"),
                   rho = c(rep(NA, 7L), 0, round(rho, 2), NA), sets = 1L)
if (more > 0L) runs <- data.frame(variant = c("raw", "sim", "sim_curve"), rho = c(NA, 0, NA), sets = more)
if (isTRUE(option("by-quake", FALSE))) runs <- runs[0L, ]
for (i in seq_len(nrow(runs))) {
  bases <- if (more == 0L) 0L else 11110000L + 2220000L * (seq_len(runs$sets[i]) - 1L)
  o <- do.call(rbind, lapply(bases, function(b)
    do.call(rbind, mclapply(seq_len(reps), one, variant = runs$variant[i], rho_sim = runs$rho[i],
                            base = b, mc.cores = cores))))
  ok <- !is.na(o[, "reject"])
  rate <- mean(o[ok, "reject"])
  high <- ok & !is.na(o[, "q19"]) & o[, "q19"] >= mean(c_q[near19])
  cat(sprintf("Earthquake /3, %s%-11s %-8s rate %.3f (se %.3f, %d splits, %d refused)%s\n",
              if (more == 0L) "" else sprintf("further %d x %d splits, ", more, reps), runs$variant[i],
              if (is.na(runs$rho[i])) "" else sprintf("rho %.2f", runs$rho[i]), rate,
              sqrt(rate * (1 - rate) / sum(ok)), sum(ok), sum(!ok),
              if (any(high)) sprintf("; quake 19 near field at least the data's in %d: rate %.3f (se %.3f)", sum(high),
                                     mean(o[high, "reject"]),
                                     sqrt(mean(o[high, "reject"]) * (1 - mean(o[high, "reject"])) / sum(high))) else ""))
}

# 4. With --by-quake: "Earthquake by quake" of benchmark.R (whole quakes split
#    in halves, subject = quake; its seeds, the 57th scenario) with the data
#    and with simulated responses on the same splits, calibrated by quake:
#      raw        the data
#      log        the data on log distance (benchmark.R's "attenu by event"
#                 has other splits of the same records)
#      sim        Gaussian noise of the local level, independent (rho = 0)
#      sim_curve  Gaussian quake curves plus independent noise, as in 2.
#    and how often the data's statistic is largest at the first grid point,
#    with the rate there and elsewhere. With --calibration-variant=NAME the
#    test is calibrated by that variant of variants.R instead of the default.
if (isTRUE(option("by-quake", FALSE))) {
  source(file.path("validation", "calibration", "real_data_sets.R"))
  calibration_variant <- option("calibration-variant", "default")
  source(file.path("validation", "calibration", "variants.R"))
  use_variant(calibration_variant)
  cat(sprintf("calibration: %s\n", calibration_variant))
  entry <- Filter(function(e) e$name == "Earthquake by quake", real_data_sets)[[1L]]
  stopifnot(identical(entry$x, x), identical(entry$y, y0))
  by_quake <- function(r, variant) {
    set.seed(data_seed(57L, r))
    d <- real_null_data(entry)
    y <- switch(variant, raw = y0, log = y0,
      sim = p$pilot + p$local_sd * stats::rnorm(n),
      sim_curve = {
        u <- matrix(stats::rnorm(2L * nrow(blup)), ncol = 2L) %*% chol(G)
        p$pilot + p$local_sd * (u[qi, 1L] + u[qi, 2L] * lx + sd_within * stats::rnorm(n))
      })
    t <- suppressWarnings(multiscale_test(y, if (variant == "log") lx else x, d$group,
                                          subject = d$subject, seed = r, progress = FALSE))
    pv <- t$pairs$p_value
    if (all(is.na(pv))) return(c(reject = NA, at_edge = NA))
    v <- abs(t$per_position$normalised) -
      array(rep(t$corrections, each = dim(t$positions)[1L]), dim(t$positions))
    v[!t$positions] <- -Inf
    at <- which(v == max(v), arr.ind = TRUE)[1L, ]
    c(reject = min(pv, na.rm = TRUE) <= 0.05, at_edge = at[[1L]] == 1L)
  }
  cat("\n")
  for (variant in c("raw", "log", "sim", "sim_curve")) {
    o <- do.call(rbind, mclapply(seq_len(reps), by_quake, variant = variant, mc.cores = cores))
    ok <- !is.na(o[, "reject"])
    rate <- mean(o[ok, "reject"])
    edge <- ok & o[, "at_edge"] == 1
    cat(sprintf("Earthquake by quake, %-9s rate %.3f (se %.3f, %d splits, %d refused); maximum at the first grid point: %.2f, rate there %.3f, elsewhere %.3f\n",
                variant, rate, sqrt(rate * (1 - rate) / sum(ok)), sum(ok), sum(!ok), mean(edge[ok]),
                mean(o[edge, "reject"]), mean(o[ok & !edge, "reject"])))
  }
}
