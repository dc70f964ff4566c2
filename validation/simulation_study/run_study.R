#!/usr/bin/env Rscript
# Simulation study of the multiscale comparison test: its rejection rate at
# alpha = 0.05 under the null hypothesis (all curves equal) and under local
# and global alternatives, beside sm::sm.ancova (model "equal") and
# fANCOVA::T.L2, all three run on the very same simulated data sets.
#
# Usage, from the root of the repository, after installing the R package:
#   tools/install-r-package.sh build/rlib
#   R_LIBS=build/rlib Rscript validation/simulation_study/run_study.R [options]
# Options:
#   --reps=R       data sets per setting (default 500)
#   --cores=C      worker processes for parallel::mclapply (default 12)
#   --seed=S       seed of the whole study (default 20261222)
#   --nsim=M       draws of the simulated null distribution (default 5000)
#   --boot=B       wild-bootstrap replicates of T.L2 (default 100)
#   --out=DIR      where results go (default: results/ beside this script)
#   --pilot        a quick run: 48 data sets per setting into DIR/pilot
#   --only=PART    main (the comparison), diagnose (the level diagnostics of
#                  the multiscale test) or report (tables and plot from the
#                  saved results); default: all three in this order
# Each setting's results are saved as soon as they are complete, and a rerun
# with the same options skips the settings already saved.

suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
  library(sm)
  library(fANCOVA)
})

# ---------------------------------------------------------------- options

source(file.path("validation", "script_options.R"))   # option(), script_dir
pilot <- option("pilot", FALSE)
reps <- as.integer(option("reps", if (pilot) 48 else 500))
cores <- as.integer(option("cores", 12))
seed <- as.integer(option("seed", 20261222))
n_sim <- as.integer(option("nsim", 5000))
boot <- as.integer(option("boot", 100))
out_dir <- option("out", file.path(script_dir, if (pilot) "results/pilot" else "results"))
only <- option("only", "all")
alpha <- 0.05
dir.create(file.path(out_dir, "raw"), recursive = TRUE, showWarnings = FALSE)
log_line <- function(...) {
  line <- sprintf("[%s] %s", format(Sys.time(), "%H:%M:%S"), paste0(...))
  cat(line, "\n", sep = "")
  cat(line, "\n", sep = "", file = file.path(out_dir, "log.txt"), append = TRUE)
}

# ---------------------------------------------------------------- the model

# Base curve, noise level and the two alternatives. All groups share the
# curve under the null hypothesis; under an alternative the last group alone
# differs, by a Gaussian-shaped bump at x = 0.5 or by a constant shift.
curve <- function(x) sin(2 * pi * x)
sigma0 <- 0.5
# Heteroscedastic noise: the standard deviation grows linearly from
# 0.48 sigma0 at x = 0 to 1.44 sigma0 at x = 1, with mean variance sigma0^2
# (the mean of (0.5 + x)^2 over [0, 1] is 13/12), and 0.96 sigma0 at the bump.
noise_sd <- function(x, noise)
  if (noise == "homoscedastic") rep(sigma0, length(x)) else sigma0 * (0.5 + x) / sqrt(13 / 12)
bump <- function(x, width, height) height * exp(-0.5 * ((x - 0.5) / width)^2)

# Alternatives: sizes are given in units of sigma0 * sqrt(100 / n), so that an
# alternative of one size is about equally hard at both group sizes (the
# standard error of a local fit shrinks like 1 / sqrt(n)).
alternatives <- rbind(
  data.frame(alternative = "null", width = NA, size = 0),
  data.frame(alternative = "bump", width = 0.03, size = c(1.5, 2.5, 3.5)),
  data.frame(alternative = "bump", width = 0.1, size = c(0.5, 1, 1.5)),
  data.frame(alternative = "shift", width = NA, size = 0.4))
designs <- expand.grid(noise = c("homoscedastic", "heteroscedastic"), n = c(100L, 500L),
                       groups = c(2L, 4L), stringsAsFactors = FALSE)
settings <- merge(designs[, c("groups", "n", "noise")], alternatives, by = NULL)
settings <- settings[order(settings$groups, settings$n, settings$noise != "homoscedastic",
                           match(settings$alternative, c("null", "bump", "shift")),
                           settings$width, settings$size), ]
settings$height <- settings$size * sigma0 * sqrt(100 / settings$n)
settings$id <- seq_len(nrow(settings))
rownames(settings) <- NULL

# One data set of a setting: each group n design points uniform on [0, 1].
simulate_data <- function(s, data_seed) {
  set.seed(data_seed)
  g <- s$groups
  x <- runif(g * s$n)
  group <- rep(seq_len(g), each = s$n)
  mu <- curve(x)
  last <- group == g
  if (s$alternative == "bump") mu[last] <- mu[last] + bump(x[last], s$width, s$height)
  if (s$alternative == "shift") mu[last] <- mu[last] + s$height
  list(x = x, y = mu + noise_sd(x, s$noise) * rnorm(g * s$n), group = group)
}
# Seed of data set r of setting k: the same data set whatever the number of
# workers and whichever settings run before it.
data_seed <- function(k, r) (seed + 7919L * k + 104729L * r) %% .Machine$integer.max

# ---------------------------------------------------------------- our test

# Bandwidths: 8 on a geometric scale from 12/n to 0.25. The smallest is such
# that nearly every data set of n uniform design points has at least two
# distinct design points in every window (at the grid points and around
# each design point), which the test requires; then one null distribution,
# simulated once, serves every data set with the same group size and number
# of groups. A data set for which the smallest bandwidth is too small is
# tested with the package's defaults instead (bandwidths fitted to the data
# and a null distribution of its own), and counted.
study_bandwidths <- function(n) exp(seq(log(12 / n), log(0.25), length.out = 8L))
study_grid <- function() default_grid()

null_cache <- new.env()
null_for <- function(groups, n, corrections = NULL, bandwidths = study_bandwidths(n),
                     grid = study_grid(), key = sprintf("%d-%d", groups, n)) {
  if (!exists(key, envir = null_cache, inherits = FALSE)) {
    start <- proc.time()[["elapsed"]]
    args <- list(grid = grid, bandwidths = bandwidths, n_groups = groups,
                 n_sim = n_sim, seed = seed + groups * 1000L + n, workers = cores,
                 progress = FALSE)
    if (!is.null(corrections)) args$corrections <- corrections
    null <- do.call(simulate_null, args)
    attr(null, "seconds") <- proc.time()[["elapsed"]] - start
    assign(key, null, envir = null_cache)
  }
  get(key, envir = null_cache, inherits = FALSE)
}

too_small <- function(e) inherits(e, "compareCurves_input_error") &&
  grepl("^`bandwidths`", conditionMessage(e))

run_ours <- function(d, null, fallback_seed) {
  fallback <- FALSE
  res <- tryCatch(multiscale_test(d$y, d$x, d$group, range = c(0, 1), null = null),
                  error = function(e) if (too_small(e)) NULL else stop(e))
  if (is.null(res)) {
    fallback <- TRUE
    res <- multiscale_test(d$y, d$x, d$group, range = c(0, 1), n_sim = n_sim,
                           seed = fallback_seed, progress = FALSE)
  }
  p <- res$pairs
  last <- as.character(max(d$group))
  involved <- p$group1 == last | p$group2 == last
  list(reject = any(p$differ), p = min(p$p_value), fallback = fallback,
       pairs_rejected = sum(p$differ), other_pairs_rejected = sum(p$differ & !involved))
}

# ---------------------------------------------------------------- the alternatives

# sm.ancova: its own choice of bandwidth (h.select, as when h is not given); the p-value of its test of equal
# curves. Above 500 observations sm intends to bin the data (nbins =
# round(8 log(n)) per group, by its own rule), but this version of sm does
# not apply that default: unbinned, one test of 2000 observations takes half a
# minute. The rule is passed explicitly.
run_sm <- function(d) {
  n_obs <- length(d$y)
  nbins <- if (n_obs > 500) round(8 * log(n_obs)) else 0
  out <- utils::capture.output(res <- sm.ancova(d$x, d$y, d$group, model = "equal",
                                                display = "none", nbins = nbins))
  # The chosen bandwidth is only printed.
  h <- as.numeric(sub(".*h = +([-0-9.e]+).*", "\\1", grep("h = ", out, value = TRUE)[1L]))
  list(reject = res$p <= alpha, p = res$p, h = h)
}

# T.L2: as shipped it stops with "second argument must be a list" for two
# groups, where the list of pairwise differences that it builds with sapply
# collapses into a matrix. The study runs a copy with sapply replaced by
# lapply in those four places and nothing else changed; with three or more
# groups the copy gives the shipped function's results (checked below).
source(file.path(script_dir, "..", "peers.R"))
tl2_patched <- tl2_fixed
run_tl2 <- function(d) {
  res <- tl2_patched(d$x, d$y, d$group, B = boot)
  list(reject = res$p.value <= alpha, p = res$p.value)
}

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  value <- expr
  c(value, seconds = proc.time()[["elapsed"]] - start)
}

# All three methods on data set r of setting s.
one_data_set <- function(r, s, null) {
  d <- simulate_data(s, data_seed(s$id, r))
  ours <- timed(run_ours(d, null, fallback_seed = data_seed(s$id, r) %% 100000L + 1L))
  set.seed(data_seed(s$id, r) + 1L)
  smr <- timed(run_sm(d))
  set.seed(data_seed(s$id, r) + 2L)
  tl2 <- timed(tryCatch(run_tl2(d), error = function(e)
    list(reject = NA, p = NA, error = conditionMessage(e))))
  data.frame(setting = s$id, rep = r,
             ours_reject = ours$reject, ours_p = ours$p, ours_seconds = ours$seconds,
             ours_fallback = ours$fallback, ours_pairs_rejected = ours$pairs_rejected,
             ours_other_pairs_rejected = ours$other_pairs_rejected,
             sm_reject = smr$reject, sm_p = smr$p, sm_h = smr$h, sm_seconds = smr$seconds,
             tl2_reject = tl2$reject, tl2_p = tl2$p, tl2_seconds = tl2$seconds,
             tl2_error = if (is.null(tl2$error)) NA_character_ else tl2$error)
}

# ---------------------------------------------------------------- main part

run_main <- function() {
  # The shipped T.L2 and the copy agree where the shipped one works.
  d <- simulate_data(settings[settings$groups == 4L & settings$n == 100L, ][1L, ], seed)
  set.seed(seed); a <- fANCOVA::T.L2(d$x, d$y, d$group, B = 20)$p.value
  set.seed(seed); b <- tl2_patched(d$x, d$y, d$group, B = 20)$p.value
  stopifnot(identical(a, b))
  d2 <- simulate_data(settings[settings$groups == 2L, ][1L, ], seed)
  shipped <- tryCatch({ fANCOVA::T.L2(d2$x, d2$y, d2$group, B = 20); "runs" },
                      error = function(e) conditionMessage(e))
  log_line("shipped T.L2 with 2 groups: ", shipped)
  writeLines(shipped, file.path(out_dir, "tl2_two_groups.txt"))

  log_line(sprintf("main: %d settings x %d data sets, %d workers, seed %d, %d null draws, T.L2 B = %d",
                   nrow(settings), reps, cores, seed, n_sim, boot))
  nulls <- list()
  for (k in settings$id) {
    file <- file.path(out_dir, "raw", sprintf("setting-%02d.rds", k))
    if (file.exists(file)) next
    s <- settings[k, ]
    null <- null_for(s$groups, s$n)
    nulls[[sprintf("%d-%d", s$groups, s$n)]] <- attr(null, "seconds")
    start <- proc.time()[["elapsed"]]
    rows <- mclapply(seq_len(reps), one_data_set, s = s, null = null,
                     mc.cores = cores, mc.preschedule = FALSE)
    failed <- vapply(rows, inherits, logical(1), "try-error")
    if (any(failed)) stop("setting ", k, ": ", as.character(rows[[which(failed)[1L]]]))
    res <- do.call(rbind, rows)
    attr(res, "wall_seconds") <- proc.time()[["elapsed"]] - start
    saveRDS(res, file)
    log_line(sprintf("setting %2d (%d groups, n %d, %s, %s w %s size %s): %.0f s; rejected: ours %.3f sm %.3f T.L2 %.3f",
                     k, s$groups, s$n, s$noise, s$alternative, s$width, s$size,
                     attr(res, "wall_seconds"), mean(res$ours_reject),
                     mean(res$sm_reject), mean(res$tl2_reject)))
  }
  if (length(nulls)) saveRDS(nulls, file.path(out_dir, "raw", sprintf("null-seconds-%s.rds",
                                                                      format(Sys.time(), "%H%M%S"))))
}

# ---------------------------------------------------------------- level diagnostics

# Our test only, under the null hypothesis, on the data sets of the main
# part's null settings (the same seeds), to find where its level comes from:
#  - curve: the base curve replaced by a constant, which removes the bias of
#    the local fits and so the part of the residual variance that comes from
#    it (the variance estimate uses the same bandwidth as the fit);
#  - interior: only the grid points in [0.25, 0.75], whose windows never
#    reach past an end of the design interval at any of the bandwidths;
#  - plain: no correction (all corrections 0), so that the small bandwidths,
#    with the most windows, dominate the maximum;
#  - bandwidth: one bandwidth at a time, each with its own null
#    distribution: the rejection rate of each scale alone;
#  - larger samples: two groups of 2000 (homoscedastic, the study's
#    bandwidth rule), to see whether the level approaches 0.05 as n grows.
diagnose_one <- function(r, s, variant) {
  d <- simulate_data(s, data_seed(s$id, r))
  if (identical(variant$curve, "flat")) d$y <- d$y - curve(d$x)
  out <- numeric(0)
  for (k in seq_along(variant$nulls)) {
    null <- variant$nulls[[k]]
    res <- tryCatch(multiscale_test(d$y, d$x, d$group, range = c(0, 1), null = null),
                    error = function(e) if (too_small(e)) NULL else stop(e))
    out[k] <- if (is.null(res)) NA else any(res$pairs$differ)
  }
  out
}

interior_grid <- function() {
  grid <- study_grid()
  grid[grid >= 0.25 - 1e-9 & grid <= 0.75 + 1e-9]
}

# The null settings of the main part and one larger design, in this order.
diagnose_settings <- function() {
  null_settings <- settings[settings$alternative == "null", ]
  large <- null_settings[1L, ]
  large$n <- 2000L
  large$id <- nrow(settings) + 1L
  rbind(null_settings, large)
}
diagnose_file <- function(s)
  file.path(out_dir, "raw", sprintf("diagnose-%d-%d-%s.rds", s$groups, s$n, s$noise))

# Each design's rows are saved as soon as they are complete; a rerun skips
# the designs already saved.
run_diagnose <- function() {
  ds <- diagnose_settings()
  for (i in seq_len(nrow(ds))) {
    s <- ds[i, ]
    file <- diagnose_file(s)
    if (file.exists(file)) next
    start <- proc.time()[["elapsed"]]
    bw <- study_bandwidths(s$n)
    nulls <- list(default = null_for(s$groups, s$n),
                  interior = null_for(s$groups, s$n, grid = interior_grid(),
                                      key = sprintf("interior-%d-%d", s$groups, s$n)),
                  plain = null_for(s$groups, s$n, corrections = rep(0, length(bw)),
                                   key = sprintf("plain-%d-%d", s$groups, s$n)))
    for (j in seq_along(bw))
      nulls[[sprintf("h%d", j)]] <- null_for(s$groups, s$n, bandwidths = bw[j],
                                             key = sprintf("h%d-%d-%d", j, s$groups, s$n))
    rows <- list()
    for (variant in list(list(curve = "sine", nulls = nulls),
                         list(curve = "flat", nulls = nulls["default"]))) {
      res <- mclapply(seq_len(reps), diagnose_one, s = s, variant = variant, mc.cores = cores)
      m <- do.call(rbind, res)
      rows[[length(rows) + 1L]] <- data.frame(
        groups = s$groups, n = s$n, noise = s$noise, curve = variant$curve,
        test = names(variant$nulls),
        bandwidth = c(default = NA, interior = NA, plain = NA, setNames(bw, sprintf("h%d", seq_along(bw))))[names(variant$nulls)],
        rate = colMeans(m, na.rm = TRUE), refused = colSums(is.na(m)), reps = reps)
    }
    res <- do.call(rbind, rows)
    rownames(res) <- NULL
    attr(res, "wall_seconds") <- proc.time()[["elapsed"]] - start
    saveRDS(res, file)
    log_line(sprintf("diagnose: %d groups, n %d, %s: %.0f s", s$groups, s$n, s$noise,
                     attr(res, "wall_seconds")))
  }
}

# ---------------------------------------------------------------- report

se <- function(p, r) sqrt(p * (1 - p) / r)
rate_cell <- function(x) {
  x <- x[!is.na(x)]
  if (!length(x)) return("n/a")
  p <- mean(x)
  sprintf("%.3f (%.3f)", p, se(p, length(x)))
}

run_report <- function() {
  files <- file.path(out_dir, "raw", sprintf("setting-%02d.rds", settings$id))
  have <- file.exists(files)
  if (!any(have)) { log_line("report: no results yet"); return(invisible()) }
  res <- lapply(files[have], readRDS)
  wall <- vapply(res, attr, 0, "wall_seconds")
  all <- do.call(rbind, res)
  write.csv(all, gzfile(file.path(out_dir, "data_sets.csv.gz")), row.names = FALSE)

  # Size-adjusted rejection: p-values at most the largest cut-off at which the
  # method rejects at most 5% of the null data sets of the same design
  # (groups, n, noise); this compares power at an equal realised level.
  design_of <- function(id) with(settings[id, ], paste(groups, n, noise))
  null_p <- lapply(split(all, design_of(all$setting)), function(r) {
    r <- r[settings$alternative[r$setting] == "null", ]
    list(ours = r$ours_p, sm = r$sm_p, tl2 = r$tl2_p)
  })
  cutoff <- function(p0) {
    p0 <- p0[!is.na(p0)]
    v <- sort(unique(p0))
    ok <- vapply(v, function(c) mean(p0 <= c) <= alpha, logical(1))
    if (any(ok)) max(v[ok]) else -Inf
  }
  # No cut-off exists (NA) when more than 5% of the null data sets have the
  # smallest p-value the method can give (1 / (n_sim + 1) for the multiscale
  # test: the statistic above every simulated maximum).
  adjusted <- function(p, p0) {
    if (is.null(p0) || !length(p0)) return(NA)
    c <- cutoff(p0)
    if (!is.finite(c)) NA else mean(p <= c, na.rm = TRUE)
  }

  summary <- do.call(rbind, lapply(split(all, all$setting), function(r) {
    s <- settings[r$setting[1L], ]
    p0 <- null_p[[design_of(r$setting[1L])]]
    data.frame(s[, c("id", "groups", "n", "noise", "alternative", "width", "size", "height")],
               reps = nrow(r),
               ours = mean(r$ours_reject), ours_se = se(mean(r$ours_reject), nrow(r)),
               sm = mean(r$sm_reject), sm_se = se(mean(r$sm_reject), nrow(r)),
               tl2 = mean(r$tl2_reject, na.rm = TRUE),
               tl2_se = se(mean(r$tl2_reject, na.rm = TRUE), sum(!is.na(r$tl2_reject))),
               ours_seconds = mean(r$ours_seconds), sm_seconds = mean(r$sm_seconds),
               tl2_seconds = mean(r$tl2_seconds), ours_fallbacks = sum(r$ours_fallback),
               ours_other_pairs = mean(r$ours_other_pairs_rejected > 0),
               sm_h = median(r$sm_h), tl2_errors = sum(!is.na(r$tl2_error)),
               ours_adj = adjusted(r$ours_p, p0$ours), sm_adj = adjusted(r$sm_p, p0$sm),
               tl2_adj = adjusted(r$tl2_p, p0$tl2))
  }))
  write.csv(summary, file.path(out_dir, "summary.csv"), row.names = FALSE)

  cell <- function(p, s) sprintf("%.3f (%.3f)", p, s)
  label <- function(d) ifelse(d$alternative == "null", "null",
                       ifelse(d$alternative == "shift", sprintf("shift %.2f", d$height),
                              sprintf("bump w %.2f, h %.2f", d$width, d$height)))
  md <- c("| groups | n | noise | setting | multiscale test | sm.ancova | T.L2 | s per data set (ours / sm / T.L2) |",
          "|---|---|---|---|---|---|---|---|")
  for (i in seq_len(nrow(summary))) {
    d <- summary[i, ]
    md <- c(md, sprintf("| %d | %d | %s | %s | %s | %s | %s | %.3f / %.3f / %.3f |",
                        d$groups, d$n, substr(d$noise, 1, 6), label(d),
                        cell(d$ours, d$ours_se), cell(d$sm, d$sm_se), cell(d$tl2, d$tl2_se),
                        d$ours_seconds, d$sm_seconds, d$tl2_seconds))
  }
  level <- summary[summary$alternative == "null", ]
  md_level <- c("| groups | n | noise | multiscale test | sm.ancova | T.L2 |", "|---|---|---|---|---|---|",
                sprintf("| %d | %d | %s | %s | %s | %s |", level$groups, level$n, level$noise,
                        cell(level$ours, level$ours_se), cell(level$sm, level$sm_se),
                        cell(level$tl2, level$tl2_se)))
  timing <- aggregate(cbind(ours_seconds, sm_seconds, tl2_seconds) ~ groups + n, summary, mean)
  md_time <- c("| groups | n | multiscale test | sm.ancova | T.L2 |", "|---|---|---|---|---|",
               sprintf("| %d | %d | %.3f | %.3f | %.3f |", timing$groups, timing$n,
                       timing$ours_seconds, timing$sm_seconds, timing$tl2_seconds))
  alt <- summary[summary$alternative != "null", ]
  md_adj <- c("| groups | n | noise | setting | multiscale test | sm.ancova | T.L2 |", "|---|---|---|---|---|---|---|",
              sprintf("| %d | %d | %s | %s | %.3f | %.3f | %.3f |", alt$groups, alt$n, substr(alt$noise, 1, 6),
                      label(alt), alt$ours_adj, alt$sm_adj, alt$tl2_adj))
  writeLines(c("## Rejection rate at alpha = 0.05 (Monte Carlo standard error)", "",
               sprintf("%d data sets per setting; seed %d; wall time of the main part %.1f min on %d workers.",
                       max(summary$reps), seed, sum(wall) / 60, cores), "",
               "### Level (all curves equal)", "", md_level, "",
               "### All settings", "", md, "",
               "### Size-adjusted rejection rate", "",
               "Each method's p-values compared with the largest cut-off at which it rejects at most 5% of the null data sets of the same design (groups, n, noise): power at an equal realised level. NA: no such cut-off, because more than 5% of the null data sets have the smallest p-value the method can give.", "",
               md_adj, "",
               "### Mean wall time per data set, seconds (within the parallel run)", "", md_time, "",
               sprintf("Data sets too sparse somewhere for the study's smallest bandwidth, which the multiscale test therefore ran with the package's defaults (bandwidths fitted to the data, a null distribution of their own): %d of %d.",
                       sum(summary$ours_fallbacks), sum(summary$reps)),
               sprintf("Median bandwidth chosen by sm.ancova: %s.",
                       paste(sprintf("n = %d: %.3f", c(100L, 500L),
                                     tapply(summary$sm_h, summary$n, median)), collapse = ", "))),
             file.path(out_dir, "results.md"))

  diag_files <- vapply(split(diagnose_settings(), seq_len(nrow(diagnose_settings()))), diagnose_file, "")
  diag_files <- diag_files[file.exists(diag_files)]
  if (length(diag_files)) {
    parts <- lapply(diag_files, readRDS)
    dg <- do.call(rbind, parts)
    attr(dg, "wall_seconds") <- sum(vapply(parts, attr, 0, "wall_seconds"))
    dg$cell <- sprintf("%.3f", dg$rate)
    key <- paste(dg$groups, dg$n, substr(dg$noise, 1, 6))
    cols <- c("sine/default", "flat/default", "sine/interior", "sine/plain", sprintf("sine/h%d", 1:8))
    dg$col <- paste(dg$curve, dg$test, sep = "/")
    tab <- tapply(dg$cell, list(key, dg$col), identity)[unique(key), cols, drop = FALSE]
    tab[is.na(tab)] <- "–"
    bwrow <- function(n) paste(sprintf("%.4f", study_bandwidths(n)), collapse = ", ")
    writeLines(c("## Level diagnostics of the multiscale test (rejection rate under the null)", "",
                 sprintf("%d data sets per row (those of the main part's null settings), Monte Carlo standard error about 0.01. Columns: sine/default is the main study's test; flat/default the same with the base curve replaced by a constant; sine/interior with the grid points in [0.25, 0.75] only; sine/plain without corrections; sine/hK with the K-th bandwidth alone.",
                         dg$reps[1L]), "",
                 sprintf("Bandwidths, n = 100: %s; n = 500: %s; n = 2000: %s.", bwrow(100), bwrow(500), bwrow(2000)), "",
                 paste0("| groups, n, noise | ", paste(cols, collapse = " | "), " |"),
                 paste0("|", strrep("---|", length(cols) + 1L)),
                 sprintf("| %s | %s |", rownames(tab), apply(tab, 1, paste, collapse = " | ")),
                 "", sprintf("Wall time of the diagnostics: %.1f min.", attr(dg, "wall_seconds") / 60)),
               file.path(out_dir, "diagnose.md"))
  }

  plot_power(summary)
  log_line("report: ", nrow(summary), " settings tabulated")
}

# Power against bump height: one panel per number of groups, group size,
# noise and bump width; one line per method; the null settings give height 0.
plot_power <- function(summary) {
  png(file.path(out_dir, "power.png"), width = 1800, height = 1500, res = 150)
  on.exit(dev.off())
  par(mfrow = c(4, 4), mar = c(3.2, 3.2, 2.2, 0.6), mgp = c(2, 0.6, 0), oma = c(0, 0, 2.5, 0))
  methods <- c(ours = "multiscale test", sm = "sm.ancova", tl2 = "T.L2")
  colours <- c(ours = "black", sm = "firebrick", tl2 = "steelblue")
  for (g in c(2L, 4L)) for (n in c(100L, 500L)) for (noise in c("homoscedastic", "heteroscedastic"))
    for (w in c(0.03, 0.1)) {
      d <- summary[summary$groups == g & summary$n == n & summary$noise == noise &
                     (summary$alternative == "null" | (summary$alternative == "bump" & summary$width %in% w)), ]
      d <- d[order(d$height), ]
      plot(NA, xlim = c(0, max(d$height, 0.1)), ylim = c(0, 1), xlab = "bump height",
           ylab = "rejection rate", main = sprintf("%d groups, n = %d, %s, width %.2f", g, n,
                                                   substr(noise, 1, 6), w), cex.main = 0.9)
      abline(h = alpha, lty = 3, col = "grey40")
      for (m in names(methods)) if (nrow(d) && any(!is.na(d[[m]]))) {
        lines(d$height, d[[m]], type = "b", pch = 19, cex = 0.7, col = colours[[m]], lwd = 1.5)
        adj <- d[[paste0(m, "_adj")]]
        adj[d$alternative == "null"] <- alpha
        lines(d$height, adj, lty = 2, col = colours[[m]], lwd = 1)
      }
      if (g == 2L && n == 100L && noise == "homoscedastic" && w == 0.03)
        legend("topleft", legend = c(methods, "dashed: size-adjusted"), col = c(colours, "grey40"),
               lwd = c(1.5, 1.5, 1.5, 1), lty = c(1, 1, 1, 2), pch = c(19, 19, 19, NA), bty = "n", cex = 0.8)
    }
  mtext(sprintf("Rejection rate at alpha = 0.05 against bump height (sigma = %.1f, %d data sets per point)",
                sigma0, max(summary$reps)), outer = TRUE, cex = 0.9)
}

# ---------------------------------------------------------------- run

total_start <- proc.time()[["elapsed"]]
if (only %in% c("all", "main")) run_main()
if (only %in% c("all", "diagnose")) run_diagnose()
if (only %in% c("all", "main", "diagnose", "report")) run_report()
log_line(sprintf("done in %.1f min", (proc.time()[["elapsed"]] - total_start) / 60))
