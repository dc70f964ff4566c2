#!/usr/bin/env Rscript
# Power of the multiscale test against local and global differences, beside
# sm::sm.ancova and fANCOVA::T.L2 on the very same data sets.
#
# Nine alternatives (validation/power/scenarios.R), each with its null twin
# (the same design points and noise without the difference) for the level
# and for size-adjusted power. Methods:
# - ms: multiscale_test() as installed, with its defaults (seed = data set
#   number), the family-wise p-value (the smallest pair p-value);
# - sm: sm.ancova with its own bandwidth, and with each of the fixed
#   bandwidths sm_h (sm_h1, sm_h2, ...); the table reports the default and
#   the best of the fixed ones by size-adjusted power on each alternative
#   (an oracle choice, as the issue's table);
# - tl2: T.L2 with --tl2-boot replicates.
# Seeds are fixed: data set r of scenario k comes from power_data_seed(k, r),
# the test's seed and T.L2's are r.
#
# Usage, from the root of the repository, with the package installed:
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/power/benchmark.R \
#     [--reps=300] [--first=1] [--cores=3] [--tl2-boot=100] [--only=1,2,...] [--tag=NAME]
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
alpha <- 0.05
sm_h <- c(0.015, 0.04, 0.1)
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)

source(file.path(script_dir, "scenarios.R"))
source(file.path(script_dir, "summary.R"))
source(file.path(script_dir, "..", "peers.R"))
which_k <- if (nzchar(only)) as.integer(strsplit(only, ",")[[1L]]) else seq_along(power_scenarios)

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  p <- tryCatch(expr, error = function(e) NA_real_)
  c(p = p, seconds = proc.time()[["elapsed"]] - start)
}
multiscale_p <- function(d, r) {
  t <- suppressWarnings(multiscale_test(d$y, d$x, d$group, seed = r, progress = FALSE))
  if (all(is.na(t$pairs$p_value))) NA_real_ else min(t$pairs$p_value, na.rm = TRUE)
}

one_data_set <- function(r, k, alternative) {
  d <- power_data(k, r, alternative)
  out <- list(scenario = power_scenarios[[k]]$name, rep = r,
              hypothesis = if (alternative) "alternative" else "null")
  out[c("ms_p", "ms_s")] <- timed(multiscale_p(d, r))
  out[c("sm_p", "sm_s")] <- timed(peer_sm(d$x, d$y, d$group))
  for (i in seq_along(sm_h))
    out[[sprintf("sm_h%d_p", i)]] <- timed(peer_sm(d$x, d$y, d$group, h = sm_h[i]))[["p"]]
  set.seed(r)
  out[c("tl2_p", "tl2_s")] <- timed(peer_tl2(d$x, d$y, d$group, B = tl2_boot))
  as.data.frame(out, stringsAsFactors = FALSE)
}

raw <- run_power_scenarios(one_data_set, which_k, first, reps, cores)
utils::write.csv(raw, gzfile(file.path(out_dir, paste0(tag, "-raw.csv.gz"))), row.names = FALSE)

sm_methods <- sprintf("sm_h%d", seq_along(sm_h))
tab <- power_table(raw, c("ms", "sm", sm_methods, "tl2"), alpha)
# sm.ancova at its best fixed bandwidth on each alternative
best <- do.call(rbind, lapply(split(tab[tab$method %in% sm_methods, ], tab$scenario[tab$method %in% sm_methods]),
                              function(t) t[which.max(t$adjusted), ]))
best$best_h <- sm_h[match(best$method, sm_methods)]
best$method <- "sm_best"
tab$best_h <- NA
tab <- rbind(tab, best)
utils::write.csv(tab, file.path(out_dir, paste0(tag, "-summary.csv")), row.names = FALSE)

seconds <- vapply(c("ms", "sm", "tl2"), function(m) mean(raw[[paste0(m, "_s")]]), 0)
md <- c(sprintf("Power at alpha = %g, %d data sets per alternative and as many null twins (seed %d); raw power / size-adjusted power (its Monte Carlo s.e.) | level on the null twin. sm best h: sm.ancova at the best of h = %s by size-adjusted power (chosen per alternative, in-sample). T.L2 with B = %d. Mean seconds per test: multiscale %.2f, sm.ancova (own h) %.2f, T.L2 %.2f.",
            alpha, reps, power_seed, paste(sm_h, collapse = ", "), tl2_boot,
            seconds[["ms"]], seconds[["sm"]], seconds[["tl2"]]), "",
        power_markdown(tab, c("ms", "sm_best", "sm", "tl2"),
                       c("multiscale default", "sm.ancova best h", "sm.ancova own h", "T.L2")),
        "", sprintf("Best h of sm.ancova: %s.",
                    paste(sprintf("%s %g", best$scenario, best$best_h), collapse = "; ")))
writeLines(md, file.path(out_dir, paste0(tag, "-summary.md")))
cat(md, sep = "\n")
