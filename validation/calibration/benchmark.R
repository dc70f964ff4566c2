#!/usr/bin/env Rscript
# Null and power benchmark of the multiscale test's calibrations beside
# sm::sm.ancova, fANCOVA::T.L2 and mgcv's two tests, all run on the very same
# data sets.
#
# Scenario families of equal curves (small, large, heteroscedastic, partly
# overlapping, heavily tied, many groups, unequal sizes, two real designs
# with one common curve put through them; heavy-tailed, skewed and
# multiplicative noise, noise whose level rises steeply along x; real data
# sets made null by construction, real_data_sets.R, among them repeated
# measures whose subjects are passed to the test) and local bump and shift
# alternatives. For each method: the family-wise rejection rate at
# alpha = 0.05 with its Monte Carlo standard error, raw and size-adjusted
# power (each alternative against the null scenario of the same design),
# and the time per test.
#
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/calibration/benchmark.R [options]
# Options:
#   --reps=R        data sets per scenario (default 500)
#   --cores=C       worker processes (default 8)
#   --methods=LIST  comma-separated among boot,auto,perm,gauss,sm,tl2,gam_of,gam_f
#                   and the calibration variants of variants.R (default
#                   boot,gauss,sm,tl2); "boot" is the bootstrap calibration,
#                   "auto" the package's default calibration (by permutation
#                   for few subjects), "boot_nosubject" the bootstrap without
#                   `subject` on repeated measures, "perm" a permutation of
#                   the labels written here (--perm-B of them); gam_of and
#                   gam_f: mgcv's difference smooth and F test of
#                   validation/peers.R, with a random intercept per subject
#                   on repeated measures
#   --auto-n-sim=N  resamples or relabellings of "auto" (default: the package's)
#   --perm-B=B      permutations of "perm" (default 200)
#   --only=LIST     comma-separated scenario names (default all)
#   --tl2-boot=B    T.L2's bootstrap replicates (default 200)
#   --out=DIR       results folder (default results/ beside this script)
#   --tag=NAME      name of this run's result files (default "run")
#   --variant=K=V,..  internal calibration settings to try (tuning runs)
#   --real=LIST     only these scenario families: sim (the simulated ones),
#                   real (real_data_sets.R), or both (default)

suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})

source(file.path("validation", "script_options.R"))   # option(), script_dir
reps <- as.integer(option("reps", 500))
cores <- as.integer(option("cores", 8))
methods <- strsplit(option("methods", "boot,gauss,sm,tl2"), ",")[[1L]]
only <- option("only", "")
tl2_boot <- as.integer(option("tl2-boot", 200))
out_dir <- option("out", file.path(script_dir, "results"))
tag <- option("tag", "run")
variant <- option("variant", "")
families <- strsplit(option("real", "sim,real"), ",")[[1L]]
alpha <- 0.05
seed <- 20261222L
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)

# Tuning runs change the package's internal settings (in this process and,
# by fork, in the workers).
if (nzchar(variant)) {
  ns <- asNamespace("compareCurves")
  for (kv in strsplit(strsplit(variant, ",")[[1L]], "=")) {
    unlockBinding(kv[1L], ns)
    assign(kv[1L], type.convert(kv[2L], as.is = TRUE), envir = ns)
  }
}

# ---------------------------------------------------------------- the model

curve <- function(x) sin(2 * pi * x)
sigma0 <- 0.5
# Noise that varies with x: standard deviation from 0.48 sigma0 at x = 0 to
# 1.44 sigma0 at x = 1, mean variance sigma0^2.
hetero_sd <- function(x) sigma0 * (0.5 + x) / sqrt(13 / 12)
bump <- function(x, width, height) height * exp(-0.5 * ((x - 0.5) / width)^2)

uniform_design <- function(sizes, lower = 0, upper = 1)
  function() {
    g <- rep(seq_along(sizes), sizes)
    list(x = runif(length(g), rep(rep_len(lower, length(sizes)), sizes),
                   rep(rep_len(upper, length(sizes)), sizes)), group = g)
  }
tied_design <- function(sizes, distinct)
  function() {
    g <- rep(seq_along(sizes), sizes)
    list(x = sample(seq(0, 1, length.out = distinct), length(g), replace = TRUE), group = g)
  }
# Real designs: the design points and groups of a data set, rescaled to
# [0, 1], with one common curve put through them.
real_design <- function(x, group)
  function() list(x = (x - min(x)) / diff(range(x)), group = as.integer(factor(group)))
chick <- datasets::ChickWeight
air <- datasets::airquality
orange <- datasets::Orange
# Orange's common growth curve on [0, 1] (the logistic fitted to all five
# trees, circumference / 100), for the design of 5 groups of 7 ages
orange_curve <- function(x) {
  age <- min(orange$age) + x * diff(range(orange$age))
  1.927 / (1 + exp((728.8 - age) / 353.5))
}

# Repeated measures: `per_group` subjects in each of `groups` groups, each
# seen at 8 equally spaced times with its own random level (sd 0.3) and
# slope (sd 0.3) about the common curve; the noise is added as for rows.
# `spread`: the last group's subjects' levels and slopes vary that many
# times as much; `later`: the last group is seen at 8 times over [0.3, 1].
subject_design <- function(per_group, groups, spread = 1, later = FALSE)
  function() {
    s <- rep(seq_len(per_group * groups), each = 8L)
    g <- (s - 1L) %/% per_group + 1L
    x <- rep(seq(0, 1, length.out = 8L), per_group * groups)
    if (later) x[g == groups] <- rep(seq(0.3, 1, length.out = 8L), per_group)
    sd <- ifelse(seq_len(per_group * groups) > per_group * (groups - 1L), 0.3 * spread, 0.3)
    level <- stats::rnorm(per_group * groups, 0, sd)
    slope <- stats::rnorm(per_group * groups, 0, sd)
    list(x = x, group = g, subject = s, offset = level[s] + slope[s] * (x - 0.5))
  }

scenario <- function(name, design, noise = "homoscedastic", alternative = "null",
                     width = NA, height = 0, null_of = name, mean = curve, real = NULL)
  list(name = name, design = design, noise = noise, alternative = alternative,
       width = width, height = height, null_of = null_of, mean = mean, real = real,
       family = if (is.null(real)) "sim" else "real")
scenarios <- list(
  scenario("2x30", uniform_design(c(30, 30))),
  scenario("2x50", uniform_design(c(50, 50))),
  scenario("2x100", uniform_design(c(100, 100))),
  scenario("2x500", uniform_design(c(500, 500))),
  scenario("4x100", uniform_design(rep(100, 4))),
  scenario("2x100 hetero", uniform_design(c(100, 100)), "heteroscedastic"),
  scenario("4x100 hetero", uniform_design(rep(100, 4)), "heteroscedastic"),
  scenario("2x500 hetero", uniform_design(c(500, 500)), "heteroscedastic"),
  scenario("2x50 overlap", uniform_design(c(50, 50), c(0, 0.2), c(0.8, 1))),
  scenario("2x60 ties 6", tied_design(c(60, 60), 6)),
  scenario("3x60 ties 12", tied_design(rep(60, 3), 12)),
  scenario("10x50", uniform_design(rep(50, 10))),
  scenario("40/100/200", uniform_design(c(40, 100, 200))),
  scenario("ChickWeight", real_design(chick$Time, chick$Diet)),
  scenario("airquality", real_design(air$Temp, air$Month)),
  scenario("2x100 hetero in one", uniform_design(c(100, 100)), "one group heteroscedastic"),
  scenario("2x100 bump narrow", uniform_design(c(100, 100)), alternative = "bump",
           width = 0.03, height = 1.25, null_of = "2x100"),
  scenario("2x100 bump wide", uniform_design(c(100, 100)), alternative = "bump",
           width = 0.1, height = 0.5, null_of = "2x100"),
  scenario("2x100 shift", uniform_design(c(100, 100)), alternative = "shift",
           height = 0.25, null_of = "2x100"),
  scenario("4x100 hetero bump", uniform_design(rep(100, 4)), "heteroscedastic",
           alternative = "bump", width = 0.05, height = 1.25, null_of = "4x100 hetero"),
  # noise that is not smooth and Gaussian
  scenario("2x50 t3", uniform_design(c(50, 50)), "t3"),
  scenario("2x150 t3", uniform_design(c(150, 150)), "t3"),
  scenario("2x500 t3", uniform_design(c(500, 500)), "t3"),
  scenario("2x150 exp", uniform_design(c(150, 150)), "exponential"),
  scenario("3x100 sd rising", uniform_design(rep(100, 3)), "rising"),
  scenario("3x300 sd rising", uniform_design(rep(300, 3)), "rising"),
  scenario("2x50 multiplicative", uniform_design(c(50, 50)), "multiplicative",
           mean = function(x) exp(4 * x)),
  scenario("3x500", uniform_design(rep(500, 3))),
  scenario("2x200 bump narrow t3", uniform_design(c(200, 200)), "t3", alternative = "bump",
           width = 0.03, height = 1.25, null_of = "2x200 t3"),
  scenario("2x200 t3", uniform_design(c(200, 200)), "t3"),
  # the per-bandwidth-rule scenarios (their recorded runs in results/per-pair-*
  # had them right after the former scenarios, before those above)
  scenario("20/50/100/200/400", uniform_design(c(20, 50, 100, 200, 400))),
  scenario("20/50/100/200/400 bump", uniform_design(c(20, 50, 100, 200, 400)),
           alternative = "bump", width = 0.03, height = 1, null_of = "20/50/100/200/400"),
  scenario("airquality bump", real_design(air$Temp, air$Month), alternative = "bump",
           width = 0.05, height = 1.25, null_of = "airquality"))
source(file.path(script_dir, "real_data_sets.R"))
scenarios <- c(scenarios, lapply(real_data_sets, function(e) scenario(e$name, NULL, real = e)))
# later simulated rows, after the real ones so that every earlier row keeps
# its data sets (a row's seeds follow its place in this list)
scenarios <- c(scenarios, list(
  # tiny groups: 5 groups of 7 observations, one at each of the same 7 ages
  scenario("5x7 Orange", real_design(orange$age, orange$Tree)),
  scenario("5x7 Orange logistic", real_design(orange$age, orange$Tree), mean = orange_curve),
  # few subjects with a difference in one group: 6 subjects per group, each
  # a common curve plus its own random level and slope plus noise at 8 times
  scenario("6/6 subjects", subject_design(6, 2)),
  scenario("6/6 subjects shift", subject_design(6, 2), alternative = "shift", height = 0.5,
           null_of = "6/6 subjects"),
  scenario("6/6 subjects bump", subject_design(6, 2), alternative = "bump", width = 0.1,
           height = 1, null_of = "6/6 subjects"),
  scenario("4/4 subjects", subject_design(4, 2)),
  scenario("4/4 subjects shift", subject_design(4, 2), alternative = "shift", height = 0.5,
           null_of = "4/4 subjects"),
  # the 5 x 7 design without a curve, with a line, with two observations per
  # age, and at 7 equally spaced ages
  scenario("5x7 flat", real_design(orange$age, orange$Tree), mean = function(x) 0 * x),
  scenario("5x7 line", real_design(orange$age, orange$Tree), mean = function(x) 2 * x),
  scenario("5x14 flat", real_design(rep(orange$age, 2), rep(orange$Tree, 2)),
           mean = function(x) 0 * x),
  scenario("5x7 even flat", real_design(rep(1:7, 5), rep(1:5, each = 7)),
           mean = function(x) 0 * x),
  # subjects not exchangeable between the groups: the last group's subjects
  # vary three times as much, or are seen at later times
  scenario("4/4 subjects spread 3x in one", subject_design(4, 2, spread = 3)),
  scenario("6/6 subjects spread 3x in one", subject_design(6, 2, spread = 3)),
  scenario("6/6 subjects later times in one", subject_design(6, 2, later = TRUE))))
all_names <- vapply(scenarios, `[[`, "", "name")
scenarios <- Filter(function(s) s$family %in% families, scenarios)
if (nzchar(only)) {
  keep <- strsplit(only, ",")[[1L]]
  scenarios <- Filter(function(s) s$name %in% keep, scenarios)
}

simulate_data <- function(s, data_seed) {
  set.seed(data_seed)
  if (!is.null(s$real)) return(real_null_data(s$real))
  d <- s$design()
  n <- length(d$x)
  mu <- s$mean(d$x) + if (is.null(d$offset)) 0 else d$offset
  last <- d$group == max(d$group)
  if (s$alternative == "bump") mu[last] <- mu[last] + bump(d$x[last], s$width, s$height)
  if (s$alternative == "shift") mu[last] <- mu[last] + s$height
  d$y <- mu + switch(s$noise,
    homoscedastic = sigma0 * rnorm(n),
    heteroscedastic = hetero_sd(d$x) * rnorm(n),
    t3 = sigma0 * stats::rt(n, 3) / sqrt(3),
    exponential = sigma0 * (stats::rexp(n) - 1),
    # standard deviation from 0.05 at x = 0 to 1 at x = 1
    rising = (0.05 + 0.95 * d$x) * rnorm(n),
    multiplicative = mu * 0.03 * rnorm(n),
    # the last group's noise varies with x, the others' does not
    ifelse(last, hetero_sd(d$x), sigma0) * rnorm(n))
  d$offset <- NULL
  d
}
data_seed <- function(k, r) (seed + 7919L * k + 104729L * r) %% .Machine$integer.max

# ---------------------------------------------------------------- the methods

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  p <- tryCatch(expr, error = function(e) NA_real_)
  c(p = p, seconds = proc.time()[["elapsed"]] - start)
}
# The family-wise p-value of the multiscale test: its smallest pair p-value
# (every pair is compared with the same maxima).
multiscale_p <- function(d, calibration, r, subject = d$subject, n_sim = NULL) {
  t <- suppressWarnings(multiscale_test(d$y, d$x, d$group, subject = subject,
                                        calibration = calibration, seed = r, n_sim = n_sim,
                                        progress = FALSE))
  if (all(is.na(t$pairs$p_value))) NA_real_ else min(t$pairs$p_value, na.rm = TRUE)
}
source(file.path(script_dir, "..", "peers.R"))
source(file.path(script_dir, "variants.R"))
# Permutation of the group labels among the subjects (with `subject`; else
# among the observations at the same design point): the family-wise p-value of the largest corrected
# statistic over the pairs against perm_B permutations, each with its own
# bandwidths and positions chosen as on the data.
perm_B <- as.integer(option("perm-B", 200))
auto_n_sim <- if (nzchar(option("auto-n-sim", ""))) as.integer(option("auto-n-sim", "")) else NULL
largest_stat <- function(y, x, group, subject) {
  t <- suppressWarnings(multiscale_test(y, x, group, subject = subject, n_sim = 1L, seed = 1L,
                                        progress = FALSE))
  s <- t$pairs$statistic
  if (all(is.na(s))) NA_real_ else max(s, na.rm = TRUE)
}
permutation_p <- function(d, r) {
  observed <- largest_stat(d$y, d$x, d$group, d$subject)
  if (is.na(observed)) return(NA_real_)
  set.seed(r)
  unit <- if (is.null(d$subject)) seq_along(d$y) else match(d$subject, unique(d$subject))
  label <- d$group[!duplicated(unit)]
  # without subjects, labels move only among observations at the same x
  stratum <- if (is.null(d$subject)) match(d$x, unique(d$x)) else rep(1L, length(label))
  perm <- vapply(seq_len(perm_B), function(b) {
    drawn <- label
    for (s in split(seq_along(label), stratum)) drawn[s] <- label[s][sample.int(length(s))]
    g <- drawn[unit]
    v <- tryCatch(largest_stat(d$y, d$x, g, d$subject), error = function(e) NA_real_)
    if (is.na(v)) -Inf else v
  }, 0)
  (1 + sum(perm >= observed)) / (perm_B + 1)
}
run_sm <- function(d) peer_sm(d$x, d$y, d$group)
run_tl2 <- function(d) peer_tl2(d$x, d$y, d$group, B = tl2_boot)
run_gam_of <- function(d) peer_gam_of(d$x, d$y, d$group, d$subject)
run_gam_f <- function(d) peer_gam_f(d$x, d$y, d$group, d$subject)

one_data_set <- function(r, k) {
  s <- scenarios[[k]]
  d <- simulate_data(s, data_seed(match(s$name, all_names), r))
  out <- list(scenario = s$name, rep = r)
  if ("boot" %in% methods) out[c("boot_p", "boot_s")] <- timed(multiscale_p(d, "bootstrap", r))
  # the package's default calibration (by permutation for few subjects),
  # with --auto-n-sim relabellings or resamples
  if ("auto" %in% methods) out[c("auto_p", "auto_s")] <- timed(multiscale_p(d, NULL, r, n_sim = auto_n_sim))
  if ("boot_nosubject" %in% methods)
    out[c("boot_nosubject_p", "boot_nosubject_s")] <- if (is.null(d$subject)) c(NA, NA) else
      timed(multiscale_p(d, "bootstrap", r, NULL))
  for (v in intersect(methods, names(variants))) {
    use_variant(v)
    out[paste0(v, c("_p", "_s"))] <- timed(multiscale_p(d, "bootstrap", r))
    use_variant("default")
  }
  if ("perm" %in% methods) out[c("perm_p", "perm_s")] <- timed(permutation_p(d, r))
  if ("gauss" %in% methods) out[c("gauss_p", "gauss_s")] <- timed(multiscale_p(d, "gaussian", r, NULL))
  if ("sm" %in% methods) out[c("sm_p", "sm_s")] <- timed(run_sm(d))
  if ("tl2" %in% methods) {
    set.seed(r)
    out[c("tl2_p", "tl2_s")] <- timed(run_tl2(d))
  }
  if ("gam_of" %in% methods) out[c("gam_of_p", "gam_of_s")] <- timed(run_gam_of(d))
  if ("gam_f" %in% methods) out[c("gam_f_p", "gam_f_s")] <- timed(run_gam_f(d))
  as.data.frame(out, stringsAsFactors = FALSE)
}

# ---------------------------------------------------------------- the run

RNGkind("L'Ecuyer-CMRG")
results <- list()
for (k in seq_along(scenarios)) {
  start <- proc.time()[["elapsed"]]
  rows <- mclapply(seq_len(reps), one_data_set, k = k, mc.cores = cores, mc.preschedule = FALSE)
  bad <- vapply(rows, inherits, NA, "try-error")
  if (any(bad)) stop(rows[[which(bad)[1L]]])
  results[[k]] <- do.call(rbind, rows)
  cat(sprintf("[%s] %-20s %4.0f s\n", format(Sys.time(), "%H:%M:%S"), scenarios[[k]]$name,
              proc.time()[["elapsed"]] - start))
}
raw <- do.call(rbind, results)
utils::write.csv(raw, gzfile(file.path(out_dir, paste0(tag, "-raw.csv.gz"))), row.names = FALSE)

# ---------------------------------------------------------------- the table

summarise <- function(raw) {
  rows <- lapply(scenarios, function(s) {
    r <- raw[raw$scenario == s$name, ]
    n0 <- raw[raw$scenario == s$null_of, ]
    cells <- lapply(methods, function(m) {
      p <- r[[paste0(m, "_p")]]
      rate <- mean(p <= alpha, na.rm = TRUE)
      se <- sqrt(rate * (1 - rate) / sum(!is.na(p)))
      adjusted <- if (s$alternative != "null" && nrow(n0)) {
        cut <- stats::quantile(n0[[paste0(m, "_p")]], alpha, na.rm = TRUE, type = 1)
        mean(p <= cut, na.rm = TRUE)
      } else NA
      c(rate = rate, se = se, adjusted = adjusted, seconds = mean(r[[paste0(m, "_s")]]),
        failed = sum(is.na(p)))
    })
    names(cells) <- methods
    data.frame(scenario = s$name, alternative = s$alternative, n_sets = nrow(r),
               do.call(cbind, lapply(methods, function(m)
                 stats::setNames(as.data.frame(t(cells[[m]])), paste(m, names(cells[[m]]), sep = "_")))),
               check.names = FALSE)
  })
  do.call(rbind, rows)
}
tab <- summarise(raw)
utils::write.csv(tab, file.path(out_dir, paste0(tag, "-summary.csv")), row.names = FALSE)

fmt <- function(v, d = 3) ifelse(is.na(v), "", formatC(v, format = "f", digits = d))
md <- c(sprintf("Rejection rates at alpha = %g, %d data sets per scenario (seed %d); Monte Carlo standard errors in brackets; size-adjusted power against the null scenario of the same design; mean seconds per test on one core.", alpha, reps, seed), "",
        paste0("| scenario | ", paste(vapply(methods, function(m) sprintf("%s rate (se) | %s adj. | %s s", m, m, m), ""), collapse = " | "), " |"),
        paste0("|---|", paste(rep("---|---|---", length(methods)), collapse = "|"), "|"))
for (i in seq_len(nrow(tab))) {
  cells <- vapply(methods, function(m)
    sprintf("%s (%s) | %s | %s", fmt(tab[i, paste0(m, "_rate")]), fmt(tab[i, paste0(m, "_se")]),
            fmt(tab[i, paste0(m, "_adjusted")]), fmt(tab[i, paste0(m, "_seconds")], 2)), "")
  md <- c(md, sprintf("| %s | %s |", tab$scenario[i], paste(cells, collapse = " | ")))
}
writeLines(md, file.path(out_dir, paste0(tag, "-summary.md")))
cat(md, sep = "\n")
