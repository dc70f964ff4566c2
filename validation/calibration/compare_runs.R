#!/usr/bin/env Rscript
# Paired comparison of two runs of benchmark.R on the same data sets (same
# seed, scenarios and reps), for instance with two versions of the package:
# per scenario the bootstrap test's rejection rates at alpha = 0.05 under
# either run, with their Monte Carlo standard errors, their difference
# (after - before) with its standard error as a paired difference on the
# same data sets, sqrt(b + c - (b - c)^2 / n) / n for b and c data sets
# rejected by one run only, and the data sets that only one of them rejects
# (a McNemar comparison of the two). With the after run's summary
# (AFTER_TAG-summary.csv) beside it, the size-adjusted power of both runs on
# the alternatives too; "!" marks a null row above 0.065 in either run or a
# difference beyond 3 of its standard errors.
#
# Usage, from the root of the repository:
#   Rscript validation/calibration/compare_runs.R BEFORE_TAG AFTER_TAG [DIR]
# reads DIR/BEFORE_TAG-raw.csv.gz and DIR/AFTER_TAG-raw.csv.gz (DIR: the
# results folder beside this script) and writes DIR/BEFORE_TAG-vs-AFTER_TAG.md.

args <- commandArgs(trailingOnly = TRUE)
source(file.path("validation", "script_options.R"))   # option(), script_dir
dir <- if (length(args) >= 3L) args[3L] else file.path(script_dir, "results")
read <- function(tag) utils::read.csv(gzfile(file.path(dir, paste0(tag, "-raw.csv.gz"))),
                                      stringsAsFactors = FALSE)
before <- read(args[1L])
after <- read(args[2L])
both <- merge(before[, c("scenario", "rep", "boot_p")], after[, c("scenario", "rep", "boot_p")],
              by = c("scenario", "rep"), suffixes = c("_before", "_after"))
alpha <- 0.05
rate <- function(p) sprintf("%.3f (%.3f)", mean(p <= alpha, na.rm = TRUE),
                            sqrt(mean(p <= alpha, na.rm = TRUE) * (1 - mean(p <= alpha, na.rm = TRUE)) /
                                   sum(!is.na(p))))
summary_of <- function(tag) {
  f <- file.path(dir, paste0(tag, "-summary.csv"))
  if (file.exists(f)) utils::read.csv(f, stringsAsFactors = FALSE) else NULL
}
sb <- summary_of(args[1L])
sa <- summary_of(args[2L])
md <- c(sprintf("Bootstrap rejection rates at alpha = %g on the same data sets: %s (before) and %s (after); standard errors in brackets; the difference after - before with its standard error as a paired difference; the data sets only one run rejects; size-adjusted power of the alternatives (from the runs' summaries); failed: p-values that are NA (no pair comparable) or errors. \"!\": a null row above 0.065, or a difference beyond 3 standard errors.",
                alpha, args[1L], args[2L]), "",
        "| scenario | data sets | before | after | difference (s.e.) | rejected before only | after only | adjusted before / after | failed before | failed after | |",
        "|---|---|---|---|---|---|---|---|---|---|---|")
for (s in unique(before$scenario)) {
  b <- both[both$scenario == s, ]
  rb <- !is.na(b$boot_p_before) & b$boot_p_before <= alpha
  ra <- !is.na(b$boot_p_after) & b$boot_p_after <= alpha
  n <- nrow(b)
  only_b <- sum(rb & !ra)
  only_a <- sum(ra & !rb)
  diff <- (only_a - only_b) / n
  se <- sqrt(only_a + only_b - (only_a - only_b)^2 / n) / n
  alt <- if (!is.null(sa) && s %in% sa$scenario) sa$alternative[sa$scenario == s] else NA
  adj <- if (!is.na(alt) && alt != "null" && !is.null(sb) && !is.null(sa))
    sprintf("%.3f / %.3f", sb$boot_adjusted[sb$scenario == s], sa$boot_adjusted[sa$scenario == s]) else ""
  flag <- (identical(alt, "null") && max(mean(rb), mean(ra)) > 0.065) || (se > 0 && abs(diff) > 3 * se) ||
    (se == 0 && diff != 0)
  md <- c(md, sprintf("| %s | %d | %s | %s | %+.3f (%.3f) | %d | %d | %s | %d | %d | %s |", s, n,
                      rate(b$boot_p_before), rate(b$boot_p_after), diff, se, only_b, only_a, adj,
                      sum(is.na(b$boot_p_before)), sum(is.na(b$boot_p_after)), if (flag) "!" else ""))
}
writeLines(md, file.path(dir, sprintf("%s-vs-%s.md", args[1L], args[2L])))
cat(md, sep = "\n")
