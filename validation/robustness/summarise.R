# The table of validation/robustness/results.md from the sweep's two runs:
# one line per case, the test's outcome before and after the fixes (the
# smallest p-value of its pairs, that of "all curves equal"), the peers'
# p-values, and what changed; then the refusals' messages after the fixes.
# Prints Markdown.
# Usage: Rscript validation/robustness/summarise.R [BEFORE.tsv AFTER.tsv]
args <- commandArgs(TRUE)
if (length(args) < 2L) args <- file.path("validation/robustness", c("sweep-before.tsv", "sweep-after.tsv"))
read <- function(f) utils::read.delim(f, quote = "", stringsAsFactors = FALSE, na.strings = "")
before <- read(args[1L])
after <- read(args[2L])
methods <- setdiff(unique(after$step), c("formula", "default", "sm.ancova", "T.L2"))
outcome <- function(t, cs) {
  f <- t[t$case == cs & t$step == "formula", ]
  dflt <- t[t$case == cs & t$step == "default", ]
  one <- function(s) {
    if (!nrow(s)) return("-")
    o <- s$outcome
    if (o == "answered") {
      if (isTRUE(s$nan_p > 0)) o <- "NaN p"
      else if (isTRUE(s$not_comparable > 0)) o <- sprintf("answered, %d not comparable", s$not_comparable)
      else o <- sprintf("p %s", format(signif(s$min_p, 2)))
      if (isTRUE(s$n_warnings > 0)) o <- paste0(o, " (warns)")
    }
    o
  }
  o <- one(f)
  if (one(dflt) != o) o <- sprintf("%s; default method: %s", o, one(dflt))
  failing <- t$step[t$case == cs & t$step %in% methods & t$outcome != "answered"]
  if (length(failing)) o <- sprintf("%s; **%s fail (%s)**", o, paste(unique(sub(" .*", "", failing)), collapse = ", "),
                                    t$class[t$case == cs & t$step %in% failing][1L])
  o
}
peer <- function(t, cs, step) {
  s <- t[t$case == cs & t$step == step, ]
  if (s$outcome == "answered") sprintf("p %s", format(signif(s$min_p, 2))) else
    if (s$outcome == "error") "error" else s$outcome
}
cat("| case | test before | test after | sm.ancova | T.L2 |\n|---|---|---|---|---|\n")
for (cs in unique(after$case)) {
  b <- outcome(before, cs)
  a <- outcome(after, cs)
  refusal <- after$message[after$case == cs & after$step == "formula"]
  if (a == b && grepl("^refused", a)) a <- "same"
  else if (a == b) a <- "same"
  changed <- before$message[before$case == cs & before$step == "formula"] != refusal
  if (isTRUE(changed)) a <- paste0(a, ", message changed")
  cat(sprintf("| %s | %s | %s | %s | %s |\n", gsub("|", "\\|", cs, fixed = TRUE), b, a,
              peer(after, cs, "sm.ancova"), peer(after, cs, "T.L2")))
}

cat("\nRefusals (formula method, after the fixes):\n\n| case | message |\n|---|---|\n")
r <- after[after$step == "formula" & after$outcome == "refused", ]
for (i in seq_len(nrow(r)))
  cat(sprintf("| %s | %s |\n", gsub("|", "\\|", r$case[i], fixed = TRUE), gsub("|", "\\|", r$message[i], fixed = TRUE)))
