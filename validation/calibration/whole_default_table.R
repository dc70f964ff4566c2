#!/usr/bin/env Rscript
# The level table of the default test (both looks) beside its local look,
# from benchmark.R runs with --methods=auto,auto_in_local (one or more
# tags, e.g. the simulated and the real families run apart): per scenario,
# the kind of data, the smallest number of subjects in a group (repeated
# measures), the rejection rates at alpha = 0.05 of the default and of its
# local windows on the same resamples (s.e.), their paired difference
# (s.e. sqrt(b + c - (b - c)^2 / n) / n for b and c data sets rejected by
# one only), the data sets without a p-value, and the level targets the
# default misses: above 0.065 on a null row, below 0.02 on a null row of
# repeated measures with 6 or more subjects in every group. Alternatives
# (bump and shift rows) show raw and size-adjusted power from the run's
# summary (against the null row of the same design) and no flag.
#
# Usage, from the root of the repository:
#   Rscript validation/calibration/whole_default_table.R TAG [TAG ...] [--out=FILE]
# reads results/TAG-raw.csv.gz and results/TAG-summary.csv of each tag and
# writes results/whole-default-table.md (or FILE).

source(file.path("validation", "script_options.R"))   # option(), script_dir
tags <- commandArgs(trailingOnly = TRUE)
tags <- tags[!grepl("^--", tags)]
dir <- file.path(script_dir, "results")
out <- option("out", file.path(dir, "whole-default-table.md"))
alpha <- 0.05
high <- 0.065
low <- 0.02
read <- function(suffix) do.call(rbind, lapply(tags, function(t) {
  f <- file.path(dir, paste0(t, suffix))
  utils::read.csv(if (endsWith(f, ".gz")) gzfile(f) else f, stringsAsFactors = FALSE,
                  check.names = FALSE)
}))
raw <- read("-raw.csv.gz")
summ <- read("-summary.csv")

# The smallest number of subjects in a group: for the real data sets, the
# groups drawn or the labels permuted (real_data_sets.R); for the simulated
# repeated measures, as their names say ("6/6 subjects ...").
source(file.path(script_dir, "real_data_sets.R"))
real_names <- vapply(real_data_sets, `[[`, "", "name")
fewest <- function(s) {
  e <- real_data_sets[match(s, real_names)]
  if (length(e) && !is.null(e[[1L]])) {
    e <- e[[1L]]
    if (e$kind == "rows") return(NA_integer_)
    if (!is.null(e$per_group)) return(e$per_group)
    return(min(table(e$labels)))
  }
  m <- regmatches(s, regexec("^([0-9]+)/([0-9]+) subjects", s))[[1L]]
  if (length(m)) min(as.integer(m[-1L])) else NA_integer_
}
kind <- function(s) {
  i <- match(s, real_names)
  if (!is.na(i)) return(if (real_data_sets[[i]]$kind == "rows") "real, rows split" else
    "real, subjects")
  if (grepl("subjects", s)) "simulated, subjects" else "simulated"
}
fmt_rate <- function(p) {
  r <- mean(p[!is.na(p)] <= alpha)
  sprintf("%.3f (%.3f)", r, sqrt(r * (1 - r) / sum(!is.na(p))))
}

rows <- character()
flags <- character()
for (s in unique(raw$scenario)) {
  r <- raw[raw$scenario == s, ]
  sm <- summ[summ$scenario == s, ]
  pd <- r$auto_p
  pl <- r$auto_in_local_p
  n <- nrow(r)
  rd <- !is.na(pd) & pd <= alpha
  rl <- !is.na(pl) & pl <= alpha
  b <- sum(rl & !rd)
  a <- sum(rd & !rl)
  few <- fewest(s)
  alt <- sm$alternative[1L] != "null"
  level <- mean(pd[!is.na(pd)] <= alpha)
  flag <- if (alt) "alternative" else if (level > high) sprintf("**above %.3f**", high) else
    if (!is.na(few) && few >= 6L && level < low) sprintf("**below %.2f**", low) else ""
  if (grepl("\\*\\*", flag)) flags <- c(flags, sprintf("%s (%.3f)", s, level))
  power <- if (alt) sprintf("raw %.3f / %.3f, adjusted %.3f / %.3f", sm$auto_rate, sm$auto_in_local_rate,
                             sm$auto_adjusted, sm$auto_in_local_adjusted) else ""
  rows <- c(rows, sprintf("| %s | %s | %s | %d | %s | %s | %+.3f (%.3f) | %d / %d | %s | %s |", s, kind(s),
                          if (is.na(few)) "" else as.character(few), n, fmt_rate(pd), fmt_rate(pl),
                          (a - b) / n, sqrt(a + b - (a - b)^2 / n) / n, sum(is.na(pd)), sum(is.na(pl)),
                          flag, power))
}
md <- c(sprintf(paste0(
  "Rejection rates at alpha = %g (Monte Carlo s.e.) of the default test (both looks, the package's ",
  "default calibration: `auto`) and of its local windows on the same resamples or relabellings ",
  "(`p_local` of the same result, as `look = \"local\"` gives it: `local`), on the same data sets; ",
  "their paired difference default - local (s.e.); failed: data sets without a p-value (no pair ",
  "compared), default / local. Fewest subjects: the smallest number of subjects in a group (repeated ",
  "measures). Targets of the default: at most %.3f on every null row; at least %.2f on null rows with ",
  "6 or more subjects in every group. Runs: %s."), alpha, high, low,
  paste(sprintf("`%s`", tags), collapse = ", ")), "",
  "| scenario | kind | fewest subjects | data sets | default | local | default - local (s.e.) | failed | target missed | power (default / local) |",
  "|---|---|---|---|---|---|---|---|---|---|",
  rows, "",
  if (length(flags)) paste0("Null rows missing a target: ", paste(flags, collapse = "; "), ".") else
    "Every null row meets the targets.")
writeLines(md, out)
cat(md, sep = "\n")
