#!/usr/bin/env Rscript
# Weightings of the whole-curve look's three components judged offline on
# the resamples component_draws.R saved: per weighting and data set the
# family-wise p-value min over pairs of
# compareCurves:::combine_components(values, maxima, weights, 0.05)$p_value,
# then size-adjusted power per alternative (summary.R: each weighting at
# exactly level 0.05 on the null twins, paired-bootstrap s.e.) beside the
# local windows alone (the same resamples) and the peers of a benchmark.R
# run on the same data sets, and the project's targets:
# - shift, slope and the shift and slope in 2 of 4 groups: within 0.05 of
#   the best peer;
# - the narrow bump and the bump in one of 5 groups: above every peer;
# - every alternative: no more than 0.05 below the local windows alone.
# The weighting equal to the installed rule must give the installed test's
# p-values to the bit (checked).
#
# Weightings: --weights=grid (multiscale 0.30, 0.35, ..., 0.80 by line
# 0.05, 0.10, ..., 0.50, the L2 distance the rest where that is not
# negative, and the two-component rules multiscale 1 - line, line without
# the L2 distance), or a list "ms:line:l2;ms:line:l2;..." (l2 0 leaves it
# out). Only ratios matter (scaling every weight leaves the test as it is).
# Each is named mMM_lLL_dDD (hundredths of multiscale, line, L2 distance).
#
# Usage, from the root of the repository, with the package installed:
#   R_LIBS=build/R-library Rscript validation/power/weight_grid.R --draws=FILE --peers=FILE \
#     [--weights=grid] [--detail=NAME,NAME,...] [--cores=5] [--tag=NAME]
# Writes results/<tag>-raw.csv.gz (one p-value column per weighting),
# <tag>-summary.csv (size-adjusted power per weighting and alternative, the
# targets met) and <tag>.md; --detail names the weightings whose paired
# differences from the installed rule the markdown shows (besides the five
# that meet the most targets).

suppressPackageStartupMessages({
  library(parallel)
  library(compareCurves)
})
source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "summary.R"))
source(file.path(script_dir, "scenarios.R"))
draws <- readRDS(option("draws", ""))
peers_file <- option("peers", "")
weights_opt <- option("weights", "grid")
detail <- strsplit(option("detail", ""), ",")[[1L]]
cores <- as.integer(option("cores", 5))
tag <- option("tag", "weights")
out_dir <- file.path(script_dir, "results")
alpha <- 0.05

weight_name <- function(w) sprintf("m%02.0f_l%02.0f_d%02.0f", 100 * w[1L], 100 * w[2L], 100 * w[3L])
as_rule <- function(w) {
  w <- unname(w)
  rule <- c(multiscale = w[1L], line = w[2L], l2_0.1 = w[3L])
  rule[rule > 0]
}
grid <- if (weights_opt == "grid") {
  g <- expand.grid(ms = seq(0.3, 0.8, by = 0.05), line = seq(0.05, 0.5, by = 0.05))
  g$l2 <- round(1 - g$ms - g$line, 10) + 0   # + 0: no negative zero
  g <- g[g$l2 >= 0, ]
  two <- data.frame(ms = 1 - seq(0.05, 0.5, by = 0.05), line = seq(0.05, 0.5, by = 0.05), l2 = 0)
  rbind(g, two)
} else {
  as.data.frame(do.call(rbind, lapply(strsplit(strsplit(weights_opt, ";")[[1L]], ":"), as.numeric)))
}
names(grid) <- c("ms", "line", "l2")
grid <- round(grid, 10)
installed <- draws$rule
grid <- unique(rbind(grid, data.frame(ms = installed[["multiscale"]], line = installed[["line"]],
                                      l2 = installed[["l2_0.1"]])))
rules <- lapply(seq_len(nrow(grid)), function(i) as_rule(unlist(grid[i, ])))
names(rules) <- vapply(seq_len(nrow(grid)), function(i) weight_name(unlist(grid[i, ])), "")
current <- weight_name(c(installed[["multiscale"]], installed[["line"]], installed[["l2_0.1"]]))

# family-wise p-value of every weighting on every data set
family_p <- function(i) {
  v <- draws$values[[i]]
  m <- draws$maxima[[i]]
  vapply(rules, function(w) {
    p <- compareCurves:::combine_components(v, m, w, alpha)$p_value
    if (all(is.na(p))) NA_real_ else min(p, na.rm = TRUE)
  }, 0)
}
p <- do.call(rbind, mclapply(seq_along(draws$values), family_p, mc.cores = cores))
colnames(p) <- paste0(names(rules), "_p")
raw <- cbind(draws$sets[c("scenario", "rep", "hypothesis")], local_p = draws$sets$p_local, p)
if (!identical(unname(raw[[paste0(current, "_p")]]), unname(draws$sets$p_both)))
  stop("the installed rule's weighting does not give the installed test's p-values")
# six digits keep every p-value, (1 + k) / (B + 1), apart from the next and
# ties as ties, so size-adjusted power is the same from the file
raw[colnames(p)] <- signif(raw[colnames(p)], 6)

peer_methods <- character()
if (nzchar(peers_file)) {
  peers <- utils::read.csv(gzfile(peers_file), stringsAsFactors = FALSE)
  peer_methods <- intersect(c("sm", "tl2", "gam_of", "gam_f"),
                            sub("_p$", "", grep("_p$", names(peers), value = TRUE)))
  key <- c("scenario", "rep", "hypothesis")
  n <- nrow(raw)
  raw <- merge(raw, peers[c(key, paste0(peer_methods, "_p"))], by = key)
  if (nrow(raw) != n) stop("the peers' run holds ", nrow(raw), " of the ", n, " data sets")
}
utils::write.csv(raw, gzfile(file.path(out_dir, paste0(tag, "-raw.csv.gz"))), row.names = FALSE)

scen_order <- intersect(vapply(power_scenarios, `[[`, "", "name"), unique(raw$scenario))
short <- c("shift 0.25 sd (2x400)" = "shift", "slope (2x200)" = "slope",
           "frequency change (2x150)" = "frequency", "two bumps of opposite sign (2x100)" = "two bumps",
           "narrow bump w 0.015 (2x200)" = "narrow bump", "bump in one of 5 groups (5x80)" = "1-of-5 bump",
           "ramp on x > 0.9 (2x150)" = "ramp x>0.9", "ramp over the last fifth (2x200)" = "ramp last fifth",
           "wide bump sd 0.15 (2x150)" = "wide bump",
           "shift and slope in 2 of 4 groups, sd 0.3-1.2 (4x150)" = "2-of-4 groups")
near_best <- c("shift", "slope", "2-of-4 groups")
above_all <- c("narrow bump", "1-of-5 bump")
methods <- c(names(rules), "local", peer_methods)
tab <- power_table(raw, methods, alpha)
tab$alt <- short[tab$scenario]
adj <- tapply(tab$adjusted, list(tab$method, tab$alt), identity)[, short[scen_order], drop = FALSE]
se <- tapply(tab$adjusted_se, list(tab$method, tab$alt), identity)[, short[scen_order], drop = FALSE]

# what each target asks of a weighting, per alternative (NA: no target)
best_peer <- if (length(peer_methods)) apply(adj[peer_methods, , drop = FALSE], 2L, max) else
  adj[1L, ] * NA
best_peer_name <- if (length(peer_methods)) apply(adj[peer_methods, , drop = FALSE], 2L, function(v)
  peer_methods[which.max(v)]) else NULL
need_peer <- setNames(ifelse(colnames(adj) %in% near_best, best_peer - 0.05, NA), colnames(adj))
need_above <- setNames(ifelse(colnames(adj) %in% above_all, best_peer, NA), colnames(adj))
need_local <- adj["local", ] - 0.05
meets <- function(a) c(
  setNames(a[near_best] >= need_peer[near_best], paste("within 0.05 of best peer:", near_best)),
  setNames(a[above_all] > need_above[above_all], paste("above every peer:", above_all)),
  "no alternative 0.05 below local" = all(a >= need_local))
shortfall <- function(a)
  sum(pmax(0, need_peer - a), pmax(0, need_above - a), pmax(0, need_local - a), na.rm = TRUE)
score <- t(vapply(names(rules), function(m) {
  ok <- meets(adj[m, ])
  c(met = sum(ok), shortfall = shortfall(adj[m, ]), ok)
}, numeric(8L)))
score <- data.frame(weighting = rownames(score), grid[match(rownames(score), names(rules)), ],
                    score, check.names = FALSE, row.names = NULL)
score <- score[order(-score$met, score$shortfall), ]
# the trade-off in two numbers: how far the weighting stays above the local
# windows' target at its worst alternative (negative: it misses it there),
# and how far it falls short of the best peer's targets on shift, slope and
# the 2 of 4 groups together
local_margin <- vapply(names(rules), function(m) min(adj[m, ] - need_local), 0)
local_worst <- vapply(names(rules), function(m) colnames(adj)[which.min(adj[m, ] - need_local)], "")
peer_short <- vapply(names(rules), function(m) sum(pmax(0, need_peer - adj[m, ]), na.rm = TRUE), 0)
front <- names(rules)[vapply(names(rules), function(m)
  !any(local_margin > local_margin[m] & peer_short < peer_short[m]), NA)]
front <- front[order(peer_short[front])]
summary_csv <- merge(tab, data.frame(method = score$weighting, met = score$met,
                                     shortfall = score$shortfall,
                                     local_margin = local_margin[score$weighting],
                                     peer_shortfall = peer_short[score$weighting]),
                     by = "method", all.x = TRUE)
utils::write.csv(summary_csv, file.path(out_dir, paste0(tag, "-summary.csv")), row.names = FALSE)

# paired differences of size-adjusted power: a weighting against the
# installed rule, per alternative, from the same bootstrap draws
paired_diff <- function(m, base = current) vapply(scen_order, function(s) {
  pa <- paired_p(raw, s, m); pb <- paired_p(raw, s, base)
  d <- bootstrap_adjusted(cbind(pa$p1, pb$p1), cbind(pa$p0, pb$p0), alpha)
  c(diff = adj[m, short[[s]]] - adj[base, short[[s]]], se = stats::sd(d[, 1L] - d[, 2L]))
}, c(diff = 0, se = 0))

f3 <- function(v) formatC(v, format = "f", digits = 3)
label <- function(m) if (m == current) paste(m, "(installed)") else m
reps <- range(raw$rep)
top <- unique(c(head(score$weighting, 5L), intersect(detail, names(rules))))
md <- c(sprintf("# Weightings of the whole-curve look's components, data sets %d-%d", reps[1L], reps[2L]), "",
        sprintf("Size-adjusted power at alpha = %g (paired-bootstrap s.e.) of multiscale_test(look = \"both\") with the components' weights changed offline on the very same resamples (validation/power/component_draws.R, weight_grid.R), %d data sets per alternative and as many null twins (seed %d), beside the local windows alone on those resamples%s. Weighting mMM_lLL_dDD: multiscale MM, line LL, L2 distance at bandwidth 0.1 DD hundredths (d00: no L2 distance); the installed rule is %s. %d weightings.",
                alpha, diff(reps) + 1L, power_seed,
                if (length(peer_methods)) sprintf(" and the peers (%s) on the same data sets", paste(peer_methods, collapse = ", ")) else "",
                current, length(rules)), "",
        "## What the targets ask", "",
        paste0("| | ", paste(colnames(adj), collapse = " | "), " |"),
        paste0("|---|", strrep("---|", ncol(adj))),
        sprintf("| local windows alone | %s |", paste(sprintf("%s (%s)", f3(adj["local", ]), f3(se["local", ])), collapse = " | ")),
        if (length(peer_methods))
          sprintf("| best peer | %s |", paste(sprintf("%s %s", f3(best_peer), best_peer_name), collapse = " | ")),
        sprintf("| at least (targets) | %s |", paste(ifelse(!is.na(need_peer), paste(">=", f3(pmax(need_peer, need_local))),
                                                           ifelse(!is.na(need_above), paste(">", f3(pmax(need_above, need_local))),
                                                                  paste(">=", f3(need_local)))), collapse = " | ")),
        "", "## The weightings that meet the most targets, and the installed rule", "",
        sprintf("Targets met of %d; shortfall: the sum over the targets of how far each falls short.", length(meets(adj[1L, ]))), "",
        paste0("| weighting | met | shortfall | ", paste(colnames(adj), collapse = " | "), " |"),
        paste0("|---|---|---|", strrep("---|", ncol(adj))),
        vapply(unique(c(head(score$weighting, 12L), current)), function(m) {
          s <- score[score$weighting == m, ]
          sprintf("| %s | %d | %s | %s |", label(m), s$met, f3(s$shortfall),
                  paste(sprintf("%s (%s)", f3(adj[m, ]), f3(se[m, ])), collapse = " | "))
        }, ""),
        "", "## The trade-off: the weightings no other beats on both counts", "",
        "Margin over the local windows' target: the smallest over the alternatives of size-adjusted power minus (the local windows' - 0.05), and the alternative where it is smallest (negative: the target is missed there). Shortfall from the best peer's targets: the sum over shift, slope and the 2 of 4 groups of how far each is below the best peer's - 0.05. Listed: every weighting that no other beats on both (larger margin and smaller shortfall), and the installed rule.", "",
        "| weighting | margin over local - 0.05 | at | shortfall from best peer - 0.05 | shift | slope | 2-of-4 groups | narrow bump | 1-of-5 bump |",
        "|---|---|---|---|---|---|---|---|---|",
        vapply(unique(c(front, current)), function(m)
          sprintf("| %s | %+.3f | %s | %.3f | %s |", label(m), local_margin[m], local_worst[m], peer_short[m],
                  paste(f3(adj[m, c(near_best, above_all)]), collapse = " | ")), ""),
        "", "## Against the installed rule (paired differences, s.e.)", "",
        paste0("| weighting | ", paste(colnames(adj), collapse = " | "), " |"),
        paste0("|---|", strrep("---|", ncol(adj))),
        vapply(setdiff(top, current), function(m) {
          d <- paired_diff(m)
          sprintf("| %s | %s |", m, paste(sprintf("%+.3f (%s)", d["diff", ], f3(d["se", ])), collapse = " | "))
        }, ""))
# the trade-off over the grid: one matrix per alternative of the targets,
# multiscale weight by line weight
matrix_md <- function(what, values) {
  g <- grid[grid$l2 > 0 | (grid$ms + grid$line == 1), ]
  ms <- sort(unique(g$ms[g$l2 > 0])); ln <- sort(unique(g$line))
  cell <- function(a, b) {
    m <- names(rules)[match(TRUE, abs(grid$ms - a) < 1e-9 & abs(grid$line - b) < 1e-9)]
    if (is.na(m)) "" else values(m)
  }
  c(sprintf("%s (rows: multiscale weight; columns: line weight; the L2 distance the rest):", what), "",
    paste0("| ms \\ line | ", paste(f3(ln), collapse = " | "), " |"),
    paste0("|---|", strrep("---|", length(ln))),
    vapply(ms, function(a) sprintf("| %s | %s |", f3(a), paste(vapply(ln, function(b) cell(a, b), ""), collapse = " | ")), ""),
    sprintf("| two components (ms = 1 - line) | %s |", paste(vapply(ln, function(b) {
      m <- names(rules)[match(TRUE, abs(grid$ms + grid$line - 1) < 1e-9 & grid$l2 == 0 & abs(grid$line - b) < 1e-9)]
      if (is.na(m)) "" else values(m)
    }, ""), collapse = " | ")), "")
}
md <- c(md, "", "## The trade-off over the grid", "",
        matrix_md("Targets met", function(m) as.character(score$met[score$weighting == m])),
        matrix_md("Margin over the local windows' target (negative: missed)",
                  function(m) sprintf("%+.3f", local_margin[m])),
        matrix_md("Shortfall from the best peer's targets (shift, slope, 2 of 4 groups)",
                  function(m) f3(peer_short[m])),
        unlist(lapply(colnames(adj), function(a)
          matrix_md(sprintf("Size-adjusted power, %s", a), function(m) f3(adj[m, a])))))
writeLines(md, file.path(out_dir, paste0(tag, ".md")))
cat(md, sep = "\n")
