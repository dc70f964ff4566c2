#!/usr/bin/env Rscript
# The level, power and time tables of docs/notebook/calibration-rounds.md
# from the final benchmark runs in results/:
#   old-scenarios-raw.csv.gz: the benchmark's former scenarios, the default
#     ("boot") and the former default ("modelled"); sm.ancova and T.L2 on
#     these very data sets come from the earlier run final-raw.csv.gz, whose
#     "boot" column was the former default (checked here bit for bit);
#   new-sim-raw.csv.gz: the noise that is not smooth and Gaussian and 3 x
#     500, with the default, the former default, sm.ancova and T.L2;
#   new-real-raw.csv.gz: the real data sets (real_data_sets.R), with the
#     default, the default without `subject` on repeated measures and
#     sm.ancova; new-real-tl2-raw.csv.gz: T.L2 on the first 300 of them.
#   Rscript validation/archive/calibration/final_tables.R
source(file.path("validation", "script_options.R"))   # option(), script_dir
read <- function(f) utils::read.csv(file.path(script_dir, "results", f), check.names = FALSE)
old <- read("old-scenarios-raw.csv.gz")
earlier <- read("final-raw.csv.gz")
columns <- c("boot_p", "boot_s", "modelled_p", "modelled_s", "boot_nosubject_p", "sm_p", "sm_s",
             "tl2_p", "tl2_s")
filled <- function(d) {
  for (k in setdiff(columns, names(d))) d[[k]] <- NA
  d[c("scenario", "rep", columns)]
}
real <- read("new-real-raw.csv.gz")
real <- merge(real, read("new-real-tl2-raw.csv.gz")[c("scenario", "rep", "tl2_p", "tl2_s")],
              by = c("scenario", "rep"), all.x = TRUE, sort = FALSE)
new <- rbind(filled(read("new-sim-raw.csv.gz")), filled(real))
m <- merge(old, earlier[c("scenario", "rep", "boot_p", "sm_p", "tl2_p")], by = c("scenario", "rep"),
           suffixes = c("", ".earlier"), sort = FALSE)
same <- identical(m$modelled_p, m$boot_p.earlier)
cat(sprintf("former default on the earlier run's data sets: %s (%d data sets)\n\n",
            if (same) "the same p-values, bit for bit" else "DIFFERENT p-values", nrow(m)))
old <- m
old$boot_nosubject_p <- NA
all <- rbind(old[c("scenario", "rep", "boot_p", "modelled_p", "boot_nosubject_p", "sm_p", "tl2_p")],
             new[c("scenario", "rep", "boot_p", "modelled_p", "boot_nosubject_p", "sm_p", "tl2_p")])
order_sc <- c(unique(old$scenario), unique(new$scenario))
null_of <- c("2x100 bump narrow" = "2x100", "2x100 bump wide" = "2x100", "2x100 shift" = "2x100",
             "4x100 hetero bump" = "4x100 hetero", "2x200 bump narrow t3" = "2x200 t3")
methods <- c(boot = "default", modelled = "former default", boot_nosubject = "without subject",
             sm = "sm.ancova", tl2 = "T.L2")
fmt <- function(v) ifelse(is.na(v), "", formatC(v, format = "f", digits = 3))
rate <- function(p) if (all(is.na(p))) NA else mean(p <= 0.05, na.rm = TRUE)
# a rate, with the number of data sets where it is not that of the row
rate_cell <- function(p, n) {
  if (all(is.na(p))) return("")
  k <- sum(!is.na(p))
  paste0(fmt(rate(p)), if (k != n) sprintf(" (%d)", k) else "")
}

cat("Level (rejection rate at alpha = 0.05 under equal curves):\n\n")
cat("| scenario | n | ", paste(methods, collapse = " | "), " |\n|---|---|", strrep("---|", length(methods)), "\n", sep = "")
for (s in setdiff(order_sc, names(null_of))) {
  r <- all[all$scenario == s, ]
  v <- vapply(names(methods), function(k) rate_cell(r[[paste0(k, "_p")]], nrow(r)), "")
  failed <- sum(is.na(r$boot_p))
  cat(sprintf("| %s | %d%s | %s |\n", s, nrow(r), if (failed) sprintf(" (%d failed)", failed) else "",
              paste(v, collapse = " | ")))
}
cat("\nPower on the alternatives, raw / size-adjusted (against the null of the same design):\n\n")
cat("| alternative | ", paste(methods[c("boot", "modelled", "sm", "tl2")], collapse = " | "),
    " | default − former (adj.) |\n|---|---|---|---|---|---|\n", sep = "")
for (s in intersect(order_sc, names(null_of))) {
  r <- all[all$scenario == s, ]
  r0 <- all[all$scenario == null_of[[s]], ]
  adj <- function(k) {
    cut <- stats::quantile(r0[[paste0(k, "_p")]], 0.05, na.rm = TRUE, type = 1)
    mean(r[[paste0(k, "_p")]] <= cut, na.rm = TRUE)
  }
  cells <- vapply(c("boot", "modelled", "sm", "tl2"), function(k)
    if (all(is.na(r[[paste0(k, "_p")]]))) "" else
      sprintf("%s / %s", fmt(rate(r[[paste0(k, "_p")]])), fmt(adj(k))), "")
  cat(sprintf("| %s | %s | %+.3f |\n", s, paste(cells, collapse = " | "), adj("boot") - adj("modelled")))
}
# (time: timing.R, which times both in one process; the benchmark's
# seconds put the cost of loading the package's code in each forked worker
# on whichever method runs first)
