#!/usr/bin/env Rscript
# Power of the multiscale test against local and global differences, beside
# sm::sm.ancova, fANCOVA::T.L2 and mgcv on the very same data sets.
#
# Thirteen alternatives (validation/power/scenarios.R), each with its null twin
# (the same design points and noise without the difference) for the level
# and for size-adjusted power. Methods:
# - ms: multiscale_test() as installed, with its defaults (seed = data set
#   number), the family-wise p-value (the smallest pair p-value);
# - sm: sm.ancova with its own bandwidth, and with each of the fixed
#   bandwidths sm_h (sm_h1, sm_h2, ...); the table reports the default and
#   the best of the fixed ones by size-adjusted power on each alternative
#   (an oracle choice, as the issue's table);
# - tl2: T.L2 with --tl2-boot replicates;
# - gam_of, gam_f: mgcv's ordered-factor difference smooth and the F test of
#   nested gams (validation/peers.R);
# - wide: multiscale_test() with the wide bandwidths 0.35, 0.5, 0.71 and 1
#   times the design's range and no correction, what a user who expects a
#   difference spread over the whole range can give (bandwidths =,
#   corrections =); half: the default's bandwidths extended up to half the
#   range (default_bandwidths(smallest group, largest = 0.5)) with the
#   default corrections; local: the default with look = "local" (the local
#   windows alone, on the same resamples); both: with look = "both" (the
#   local windows and the whole curve);
# - any calibration variant of validation/calibration/variants.R by its name
#   (e.g. r_drawn: the default's multipliers as R drew them before the
#   library drew them from per-resample keys), multiscale_test() with it.
# --methods chooses among them (default ms,sm,tl2,gam_of,gam_f); --sm-h
# gives sm.ancova's fixed bandwidths (comma-separated; --sm-h= for none).
# Seeds are fixed: data set r of scenario k comes from power_data_seed(k, r),
# the test's seed and T.L2's are r.
#
# Usage, from the root of the repository, with the package installed:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/benchmark.R \
#     [--reps=300] [--first=1] [--cores=3] [--tl2-boot=100] [--only=1,2,...] [--tag=NAME]
#     [--methods=ms,sm,tl2,gam_of,gam_f,VARIANT,...] [--sm-h=0.015,0.04,0.1]
# Writes results/<tag>-raw.csv.gz, <tag>-summary.csv and <tag>-summary.md.

suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})

source(file.path("validation", "script_options.R"))   # option(), script_dir
reps <- as.integer(option("reps", 300))
first <- as.integer(option("first", 1))
cores <- as.integer(option("cores", 3))
tl2_boot <- as.integer(option("tl2-boot", 100))
only <- option("only", "")
tag <- option("tag", "run")
out_dir <- option("out", file.path(script_dir, "results"))
methods <- strsplit(option("methods", "ms,sm,tl2,gam_of,gam_f"), ",")[[1L]]
alpha <- 0.05
sm_h <- as.numeric(strsplit(option("sm-h", "0.015,0.04,0.1"), ",")[[1L]])
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)

source(file.path(script_dir, "scenarios.R"))
source(file.path(script_dir, "summary.R"))
source(file.path(script_dir, "..", "peers.R"))
# multiscale_test() with bandwidths (and corrections) or a look other than
# the default's, as functions of the data set
bandwidth_methods <- list(
  wide = function(d) list(bandwidths = c(0.35, 0.5, 0.71, 1) * diff(range(d$x)), corrections = rep(0, 4)),
  half = function(d) list(bandwidths = default_bandwidths(min(table(d$group)), largest = 0.5) *
                            diff(range(d$x))),
  local = function(d) list(look = "local"),
  both = function(d) list(look = "both"))
peer_methods <- c("sm", "tl2", "gam_of", "gam_f")
variant_methods <- setdiff(methods, c("ms", peer_methods, names(bandwidth_methods)))
if (length(variant_methods)) {
  source(file.path(script_dir, "..", "calibration", "variants.R"))
  unknown <- setdiff(variant_methods, names(variants))
  if (length(unknown)) stop("unknown method ", unknown[1L])
}
which_k <- if (nzchar(only)) as.integer(strsplit(only, ",")[[1L]]) else seq_along(power_scenarios)

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  p <- tryCatch(expr, error = function(e) NA_real_)
  c(p = p, seconds = proc.time()[["elapsed"]] - start)
}
multiscale_p <- function(d, r, settings = list()) {
  t <- suppressWarnings(do.call(multiscale_test, c(list(d$y, d$x, d$group, seed = r, progress = FALSE),
                                                   settings)))
  if (all(is.na(t$pairs$p_value))) NA_real_ else min(t$pairs$p_value, na.rm = TRUE)
}

one_data_set <- function(r, k, alternative) {
  d <- power_data(k, r, alternative)
  out <- list(scenario = power_scenarios[[k]]$name, rep = r,
              hypothesis = if (alternative) "alternative" else "null")
  if ("ms" %in% methods) out[c("ms_p", "ms_s")] <- timed(multiscale_p(d, r))
  for (b in intersect(names(bandwidth_methods), methods))
    out[paste0(b, c("_p", "_s"))] <- timed(multiscale_p(d, r, bandwidth_methods[[b]](d)))
  for (v in variant_methods) {
    use_variant(v)
    out[paste0(v, c("_p", "_s"))] <- timed(multiscale_p(d, r))
    use_variant("default")
  }
  if ("sm" %in% methods) {
    out[c("sm_p", "sm_s")] <- timed(peer_sm(d$x, d$y, d$group))
    for (i in seq_along(sm_h))
      out[[sprintf("sm_h%d_p", i)]] <- timed(peer_sm(d$x, d$y, d$group, h = sm_h[i]))[["p"]]
  }
  if ("tl2" %in% methods) {
    set.seed(r)
    out[c("tl2_p", "tl2_s")] <- timed(peer_tl2(d$x, d$y, d$group, B = tl2_boot))
  }
  if ("gam_of" %in% methods) out[c("gam_of_p", "gam_of_s")] <- timed(peer_gam_of(d$x, d$y, d$group))
  if ("gam_f" %in% methods) out[c("gam_f_p", "gam_f_s")] <- timed(peer_gam_f(d$x, d$y, d$group))
  as.data.frame(out, stringsAsFactors = FALSE)
}

raw <- run_power_scenarios(one_data_set, which_k, first, reps, cores)
utils::write.csv(raw, gzfile(file.path(out_dir, paste0(tag, "-raw.csv.gz"))), row.names = FALSE)

sm_methods <- if ("sm" %in% methods && length(sm_h)) sprintf("sm_h%d", seq_along(sm_h)) else
  character()
extra_methods <- c(intersect(names(bandwidth_methods), methods), variant_methods)
table_methods <- c(intersect(c("ms", "sm"), methods), extra_methods, sm_methods,
                   intersect(c("tl2", "gam_of", "gam_f"), methods))
tab <- power_table(raw, table_methods, alpha)
tab$best_h <- NA
# sm.ancova at its best fixed bandwidth on each alternative
if (length(sm_methods)) {
  best <- do.call(rbind, lapply(split(tab[tab$method %in% sm_methods, ], tab$scenario[tab$method %in% sm_methods]),
                                function(t) t[which.max(t$adjusted), ]))
  best$best_h <- sm_h[match(best$method, sm_methods)]
  best$method <- "sm_best"
  tab <- rbind(tab, best)
}
utils::write.csv(tab, file.path(out_dir, paste0(tag, "-summary.csv")), row.names = FALSE)

timed_methods <- c(intersect(c("ms", peer_methods), methods), extra_methods)
seconds <- vapply(timed_methods, function(m) mean(raw[[paste0(m, "_s")]]), 0)
labels <- c(ms = "multiscale default", sm_best = "sm.ancova best h", sm = "sm.ancova own h",
            tl2 = "T.L2", gam_of = "mgcv ordered-factor smooth", gam_f = "mgcv F test")
shown <- c(intersect("ms", methods), extra_methods, if (length(sm_methods)) "sm_best",
           intersect(c("sm", "tl2", "gam_of", "gam_f"), methods))
md <- c(sprintf("Power at alpha = %g, %d data sets per alternative and as many null twins (seed %d); raw power / size-adjusted power (its paired-bootstrap s.e.) | level on the null twin.%s%s Mean seconds per test: %s.",
            alpha, reps, power_seed,
            if (length(sm_methods)) sprintf(" sm best h: sm.ancova at the best of h = %s by size-adjusted power (chosen per alternative, in-sample).",
                                            paste(sm_h, collapse = ", ")) else "",
            if ("tl2" %in% methods) sprintf(" T.L2 with B = %d.", tl2_boot) else "",
            paste(sprintf("%s %.2f", ifelse(is.na(labels[timed_methods]), timed_methods,
                                            labels[timed_methods]), seconds), collapse = ", ")), "",
        power_markdown(tab, shown, ifelse(is.na(labels[shown]), shown, labels[shown])),
        if (length(sm_methods)) c("", sprintf("Best h of sm.ancova: %s.",
                    paste(sprintf("%s %g", best$scenario, best$best_h), collapse = "; "))))
writeLines(md, file.path(out_dir, paste0(tag, "-summary.md")))
cat(md, sep = "\n")
