#!/usr/bin/env Rscript
# Tables of the few-subjects runs of benchmark.R: per scenario, the
# rejection rates at alpha = 0.05 of two methods of one run on the same data
# sets (default: "boot", the bootstrap calibration, before, and "auto", the
# package's default calibration, after), with Monte Carlo standard errors,
# their paired difference (s.e. sqrt(b + c - (b - c)^2 / n) / n for b and c
# data sets rejected by one method only), the calibration the default used,
# and for the alternatives the size-adjusted power of both (each against the
# 5 % quantile of its p-values on the null scenario of the same design) with
# the standard error of its difference from a paired bootstrap over the
# data sets of both scenarios (2000 replicates).
#
# Usage, from the root of the repository:
#   Rscript validation/calibration/few_subjects_tables.R TAG [BEFORE AFTER] [--out=FILE]
# reads results/TAG-raw.csv.gz and writes results/TAG-table.md (or FILE).

args <- commandArgs(trailingOnly = TRUE)
source(file.path("validation", "script_options.R"))   # option(), script_dir
args <- args[!grepl("^--", args)]
tag <- args[1L]
before <- if (length(args) >= 3L) args[2L] else "boot"
after <- if (length(args) >= 3L) args[3L] else "auto"
dir <- file.path(script_dir, "results")
out <- option("out", file.path(dir, paste0(tag, "-table.md")))
raw <- utils::read.csv(gzfile(file.path(dir, paste0(tag, "-raw.csv.gz"))), stringsAsFactors = FALSE)
alpha <- 0.05

# null scenario of each alternative (as benchmark.R defines them)
null_of <- c("6/6 subjects shift" = "6/6 subjects", "6/6 subjects bump" = "6/6 subjects",
             "4/4 subjects shift" = "4/4 subjects")
rate <- function(p) {
  r <- mean(p <= alpha, na.rm = TRUE)
  sprintf("%.3f (%.3f)", r, sqrt(r * (1 - r) / sum(!is.na(p))))
}
adjusted <- function(p_alt, p_null) mean(p_alt <= stats::quantile(p_null, alpha, na.rm = TRUE, type = 1),
                                         na.rm = TRUE)
col <- function(m) paste0(m, "_p")

md <- c(sprintf("Rejection rates at alpha = %g (s.e.) on the same data sets: `%s` (before) and `%s` (after); their paired difference after - before (s.e.); data sets rejected by one only; failed: p-values NA (no pair comparable). Alternatives: size-adjusted power before / after and the paired-bootstrap s.e. of its difference.",
                alpha, before, after), "",
        "| scenario | data sets | before | after | after - before (s.e.) | before only | after only | adjusted power before / after (s.e. of difference) | failed before / after |",
        "|---|---|---|---|---|---|---|---|---|")
set.seed(1)
for (s in unique(raw$scenario)) {
  r <- raw[raw$scenario == s, ]
  pb <- r[[col(before)]]
  pa <- r[[col(after)]]
  rb <- !is.na(pb) & pb <= alpha
  ra <- !is.na(pa) & pa <= alpha
  n <- nrow(r)
  b <- sum(rb & !ra)
  a <- sum(ra & !rb)
  adj <- ""
  if (s %in% names(null_of) && null_of[[s]] %in% raw$scenario) {
    z <- raw[raw$scenario == null_of[[s]], ]
    power <- c(adjusted(pb, z[[col(before)]]), adjusted(pa, z[[col(after)]]))
    reps <- replicate(2000, {
      i <- sample(n, replace = TRUE)
      j <- sample(nrow(z), replace = TRUE)
      adjusted(pa[i], z[[col(after)]][j]) - adjusted(pb[i], z[[col(before)]][j])
    })
    adj <- sprintf("%.3f / %.3f (%.3f)", power[1L], power[2L], stats::sd(reps))
  }
  md <- c(md, sprintf("| %s | %d | %s | %s | %+.3f (%.3f) | %d | %d | %s | %d / %d |", s, n, rate(pb),
                      rate(pa), (a - b) / n, sqrt(a + b - (a - b)^2 / n) / n, b, a, adj,
                      sum(is.na(pb)), sum(is.na(pa))))
}
writeLines(md, out)
cat(md, sep = "\n")
