#!/usr/bin/env Rscript
# The package's default p-value against the prototype's combination on the
# same data sets and seeds: the default (both looks) computes the whole-curve
# components in the library and combines them as global_prototype.R's
# `whole_w55` does in plain R, on the same resamples, so the two family-wise
# p-values should agree. Rows are joined by scenario, data set and
# hypothesis; per alternative and hypothesis: data sets, the share with the
# same p-value (as written, both NA counting as the same), the largest
# absolute difference, and the data sets decided differently at 0.05; then
# the data sets that differ, largest first.
#
# Usage, from the root of the repository:
#   Rscript validation/power/default_vs_prototype.R --proto=FILE[,FILE] \
#     [--default=FILE[,FILE]] [--default-column=ms_p] [--out=FILE]
# --proto: global_prototype.R raw results (column whole_w55_p); --default:
# benchmark.R raw results whose column --default-column is the installed
# default's p-value (default: the prototype's own pkg_p, the package's
# multiscale_test() run by the prototype on each data set).

source(file.path("validation", "script_options.R"))   # option(), script_dir
read_all <- function(files) do.call(rbind, lapply(strsplit(files, ",")[[1L]], function(f)
  utils::read.csv(if (endsWith(f, ".gz")) gzfile(f) else f, stringsAsFactors = FALSE)))
proto <- read_all(option("proto", ""))
default_files <- option("default", "")
column <- option("default-column", if (nzchar(default_files)) "ms_p" else "pkg_p")
out <- option("out", "")
alpha <- 0.05
key <- c("scenario", "rep", "hypothesis")
d <- if (nzchar(default_files)) {
  bench <- read_all(default_files)
  merge(bench[c(key, column)], proto[c(key, "whole_w55_p")], by = key)
} else proto[c(key, column, "whole_w55_p")]
names(d)[names(d) == column] <- "default_p"
same <- (is.na(d$default_p) & is.na(d$whole_w55_p)) |
  (!is.na(d$default_p) & !is.na(d$whole_w55_p) & d$default_p == d$whole_w55_p)
gap <- abs(d$default_p - d$whole_w55_p)
flip <- xor(!is.na(d$default_p) & d$default_p <= alpha, !is.na(d$whole_w55_p) & d$whole_w55_p <= alpha)

md <- c(sprintf("The installed default's family-wise p-value (`%s`) against the prototype's `whole_w55` on %d data sets (same data, same seed); same: equal p-values; decided differently: one at most %g, the other not.",
                column, nrow(d), alpha), "",
        "| alternative | hypothesis | data sets | same | largest difference | decided differently |",
        "|---|---|---|---|---|---|")
groups <- split(seq_len(nrow(d)), list(d$scenario, d$hypothesis), drop = TRUE)
groups <- groups[order(names(groups))]
for (g in groups) {
  largest <- if (all(is.na(gap[g]))) NA else max(gap[g], na.rm = TRUE)
  md <- c(md, sprintf("| %s | %s | %d | %.3f | %s | %d |", d$scenario[g[1L]], d$hypothesis[g[1L]],
                      length(g), mean(same[g]), if (is.na(largest)) "" else sprintf("%.4f", largest),
                      sum(flip[g])))
}
largest <- if (all(is.na(gap))) NA else max(gap, na.rm = TRUE)
md <- c(md, sprintf("| all | | %d | %.4f | %s | %d |", nrow(d), mean(same),
                    if (is.na(largest)) "" else sprintf("%.4f", largest), sum(flip)))
if (any(!same)) {
  o <- which(!same)
  o <- o[order(-gap[o])]
  md <- c(md, "", "Data sets with different p-values (at most 20, largest difference first):", "",
          "| alternative | hypothesis | data set | default | whole_w55 |", "|---|---|---|---|---|",
          sprintf("| %s | %s | %d | %s | %s |", d$scenario[head(o, 20)], d$hypothesis[head(o, 20)],
                  d$rep[head(o, 20)], format(d$default_p[head(o, 20)], digits = 6),
                  format(d$whole_w55_p[head(o, 20)], digits = 6)))
}
if (nzchar(out)) writeLines(md, out)
cat(md, sep = "\n")
