#!/usr/bin/env Rscript
# The default test's power in two or more runs on the same data sets (the
# power benchmark's alternatives and null twins, the same seeds): per
# alternative and run, the level on the null twin, raw and size-adjusted
# power (summary.R) with Monte Carlo standard errors, and each later run's
# differences from the first in level and raw power, with their standard
# errors as paired differences on the same data sets,
# sqrt(b + c - (b - c)^2 / n) / n for b and c data sets rejected by one run
# only. Only data sets that every run holds are compared.
#
# Usage, from the root of the repository:
#   Rscript validation/power/compare_runs.R --runs=NAME=FILE:METHOD[+FILE:METHOD...],... --out=FILE.md
# e.g. --runs=recorded=results/sums-300-raw.csv.gz:pkg,keyed=results/keyed-300-raw.csv.gz:ms
# (the column METHOD_p of each raw file; several files of one run, for
# instance two ranges of data sets, are stacked).
source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "summary.R"))
alpha <- 0.05
given_runs <- strsplit(strsplit(option("runs", ""), ",")[[1L]], "=", fixed = TRUE)
out <- option("out", "")
runs <- lapply(given_runs, function(s) {
  parts <- strsplit(strsplit(s[2L], "+", fixed = TRUE)[[1L]], ":", fixed = TRUE)
  r <- do.call(rbind, lapply(parts, function(f) {
    d <- utils::read.csv(gzfile(f[1L]), stringsAsFactors = FALSE)
    d <- d[, c("scenario", "rep", "hypothesis", paste0(f[2L], "_p"))]
    names(d)[4L] <- paste0(s[1L], "_p")
    d
  }))
  r
})
names(runs) <- vapply(given_runs, `[`, "", 1L)
both <- Reduce(function(a, b) merge(a, b, by = c("scenario", "rep", "hypothesis")), runs)
tab <- power_table(both, names(runs), alpha)
first <- names(runs)[1L]
paired <- function(a, b) {
  ra <- !is.na(a) & a <= alpha
  rb <- !is.na(b) & b <= alpha
  n <- length(a)
  only_a <- sum(ra & !rb)
  only_b <- sum(rb & !ra)
  c(diff = (only_b - only_a) / n, se = sqrt(only_a + only_b - (only_a - only_b)^2 / n) / n)
}
md <- c(sprintf("The default's power at alpha = %g, runs %s on the same data sets (%s); raw / size-adjusted power (s.e.) and the level on the null twin; differences from %s in level and raw power, paired on the same data sets (s.e.).",
                alpha, paste(names(runs), collapse = ", "),
                paste(sprintf("%s data sets per alternative and as many null twins",
                              paste(unique(range(table(both$scenario[both$hypothesis == "null"]))),
                                    collapse = " to "))), first), "",
        paste0("| alternative (design) | data sets | ",
               paste(sprintf("%s: raw / adj. (s.e.) | level", names(runs)), collapse = " | "),
               " | ", paste(sprintf("%s - %s: level | %s - %s: raw power", names(runs)[-1L], first,
                                    names(runs)[-1L], first),
                            collapse = " | "), " |"),
        paste0("|---|---|", paste(rep("---|---", 2L * length(runs) - 1L), collapse = "|"), "|"))
for (s in intersect(unique(runs[[1L]]$scenario), both$scenario)) {
  cells <- vapply(names(runs), function(m) {
    r <- tab[tab$scenario == s & tab$method == m, ]
    sprintf("%s / %s (%s) | %s", fmt3(r$power), fmt3(r$adjusted), fmt3(r$adjusted_se), fmt3(r$level))
  }, "")
  diffs <- vapply(names(runs)[-1L], function(m) {
    d0 <- both[both$scenario == s & both$hypothesis == "null", ]
    d1 <- both[both$scenario == s & both$hypothesis == "alternative", ]
    l <- paired(d0[[paste0(first, "_p")]], d0[[paste0(m, "_p")]])
    p <- paired(d1[[paste0(first, "_p")]], d1[[paste0(m, "_p")]])
    sprintf("%+.3f (%.3f) | %+.3f (%.3f)", l[["diff"]], l[["se"]], p[["diff"]], p[["se"]])
  }, "")
  md <- c(md, sprintf("| %s | %d | %s | %s |", s, sum(both$scenario == s & both$hypothesis == "null"),
                      paste(cells, collapse = " | "), paste(diffs, collapse = " | ")))
}
if (nzchar(out)) writeLines(md, out)
cat(md, sep = "\n")
