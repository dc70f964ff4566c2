#!/usr/bin/env Rscript
# The tables of the calibration's choices in
# docs/notebook/calibration-rounds.md, from the raw results of the choice
# runs in results/ (benchmark.R with the variants
# of variants.R as methods, the same data sets and bootstrap seeds for
# every variant): rejection rates at alpha = 0.05 under equal curves, and
# size-adjusted power (against the same design's null) on the alternatives.
#   Rscript validation/archive/calibration/choice_tables.R
source(file.path("validation", "script_options.R"))   # option(), script_dir
read <- function(f) utils::read.csv(file.path(script_dir, "results", f), check.names = FALSE)
null_of <- c("2x100 bump narrow" = "2x100", "2x100 bump wide" = "2x100", "2x100 shift" = "2x100",
             "4x100 hetero bump" = "4x100 hetero", "2x200 bump narrow t3" = "2x200 t3")

# one cell: rejection rate, or size-adjusted power on an alternative
cell <- function(raw, s, m) {
  col <- paste0(m, "_p")
  if (!col %in% names(raw)) return(NA)
  p <- raw[raw$scenario == s, col]
  if (!length(p) || all(is.na(p))) return(NA)
  if (s %in% names(null_of)) {
    p0 <- raw[raw$scenario == null_of[[s]], col]
    if (!length(p0) || all(is.na(p0))) return(NA)
    return(mean(p <= stats::quantile(p0, 0.05, na.rm = TRUE, type = 1), na.rm = TRUE))
  }
  mean(p <= 0.05, na.rm = TRUE)
}
table_md <- function(raw, methods, labels) {
  sc <- unique(raw$scenario)
  head <- c(paste0("| scenario | ", paste(labels, collapse = " | "), " |"),
            paste0("|---|", strrep("---|", length(methods))))
  rows <- vapply(sc, function(s) {
    v <- vapply(methods, function(m) cell(raw, s, m), 0)
    paste0("| ", s, if (s %in% names(null_of)) " (adj. power)" else "", " | ",
           paste(ifelse(is.na(v), "", formatC(v, format = "f", digits = 3)), collapse = " | "), " |")
  }, "")
  c(head, rows)
}

first <- read("choice-300-raw.csv.gz")
second <- read("choice-600-raw.csv.gz")
gamma3 <- read("choice-gamma3-raw.csv.gz")
# the Gamma(3, 3) variant on the first round's data sets: its own run and
# the first 300 data sets of the second round (the same data and seeds)
g3 <- rbind(gamma3[c("scenario", "rep", "pooled_gamma3_p")],
            second[second$rep <= 300 & !second$scenario %in% gamma3$scenario,
                   c("scenario", "rep", "pooled_gamma3_p")])
first <- merge(first, g3, by = c("scenario", "rep"), all.x = TRUE, sort = FALSE)
first <- first[order(match(first$scenario, unique(read("choice-300-raw.csv.gz")$scenario)), first$rep), ]
methods1 <- c("modelled", "pooled_rad", "pooled_gamma", "pooled_gamma3", "group_rad", "group_gamma",
              "group_normal", "group_mammen")
cat("First round, 300 data sets per scenario:\n\n")
cat(table_md(first, methods1, methods1), sep = "\n")
cat("\nSecond round, 600 data sets per scenario (the first 300 those of the first round):\n\n")
methods2 <- c("pooled_rad", "pooled_gamma3", "group_rad")
cat(table_md(second, methods2, methods2), sep = "\n")
cat("\nThird round, 300 data sets per scenario (those of the first round): each group's own pilot with Gamma(3, 3) multipliers, its residuals divided by sqrt(1 - h_ii) or by their exact standard deviation sqrt(1 - 2 h_ii + sum_j w_ij^2), and the pooled pilot with the exact one:\n\n")
methods3 <- c("group_gamma3", "group_gamma3_exact", "pooled_gamma3_exact")
cat(table_md(read("choice-group-raw.csv.gz"), methods3, methods3), sep = "\n")
