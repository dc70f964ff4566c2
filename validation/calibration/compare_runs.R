#!/usr/bin/env Rscript
# Paired comparison of two runs of benchmark.R on the same data sets (same
# seed, scenarios and reps), for instance with two versions of the package:
# per scenario the bootstrap test's rejection rates at alpha = 0.05 under
# either run, with their Monte Carlo standard errors, and the data sets that
# only one of them rejects (a McNemar comparison of the two).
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
md <- c(sprintf("Bootstrap rejection rates at alpha = %g on the same data sets: %s (before) and %s (after); standard errors in brackets; the data sets only one run rejects; failed: p-values that are NA (no pair comparable) or errors.",
                alpha, args[1L], args[2L]), "",
        "| scenario | data sets | before | after | rejected before only | after only | failed before | failed after |",
        "|---|---|---|---|---|---|---|---|")
for (s in unique(before$scenario)) {
  b <- both[both$scenario == s, ]
  rb <- !is.na(b$boot_p_before) & b$boot_p_before <= alpha
  ra <- !is.na(b$boot_p_after) & b$boot_p_after <= alpha
  md <- c(md, sprintf("| %s | %d | %s | %s | %d | %d | %d | %d |", s, nrow(b), rate(b$boot_p_before),
                      rate(b$boot_p_after), sum(rb & !ra), sum(ra & !rb),
                      sum(is.na(b$boot_p_before)), sum(is.na(b$boot_p_after))))
}
writeLines(md, file.path(dir, sprintf("%s-vs-%s.md", args[1L], args[2L])))
cat(md, sep = "\n")
