#!/usr/bin/env Rscript
# The tables of the power rounds (docs/notebook/calibration-rounds.md) from
# the raw results of benchmark.R and global_prototype.R on the same data
# sets (joined by scenario, data set and
# hypothesis; several runs of each, e.g. data sets 1-300 and 301-500, are
# stacked): the default and the peers, and each candidate of the prototype
# against the goal (size-adjusted power within 0.05 of the best peer's on the
# shift, the slope and the shift and slope in 2 of 4 groups, above every
# peer's on the narrow bump and the bump in one of 5 groups, nowhere more
# than 0.05 below the default's; the levels on the null twins beside).
#
# When the prototype's rows hold the package's own p-value (pkg_p, the
# default as installed when the prototype ran), that is the default here, and
# the benchmark run contributes the peers only, after the check that it
# holds the same data sets.
#
# Without --bench the peer is sm.ancova at its own bandwidth alone, as the
# prototype ran it.
#
# Usage: Rscript validation/power/tabulate.R [--bench=a-raw.csv.gz[,b-raw.csv.gz]] \
#          --proto=c-raw.csv.gz[,...] [--out=results/<tag>]

source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "summary.R"))
read_all <- function(files) do.call(rbind, lapply(strsplit(files, ",")[[1L]], utils::read.csv,
                                                  stringsAsFactors = FALSE))
bench_files <- option("bench", "")
proto_files <- option("proto", "")
# without --bench: the prototype's candidates against the default alone
bench <- if (nzchar(bench_files)) read_all(bench_files) else NULL
out <- option("out", file.path(script_dir, "results", "tables"))
alpha <- 0.05
key <- c("scenario", "rep", "hypothesis")
raw <- bench
if (nzchar(proto_files)) {
  proto <- read_all(proto_files)
  names(proto)[names(proto) == "ms_p"] <- "ms_rebuilt_p"
  if (is.null(bench)) bench <- proto[, c(key, "sm_check_p")]
  if (!"sm_p" %in% names(bench)) names(bench)[names(bench) == "sm_check_p"] <- "sm_p"
  if ("pkg_p" %in% names(proto)) {
    # The prototype ran the package as installed (pkg_p) and sm.ancova at its
    # own bandwidth (sm_check_p) on each data set: the peers' results of the
    # benchmark run are used only if its sm.ancova p-values are the same
    # (to the csv's 15 digits) on every data set, and the default is the
    # package's as the prototype ran it.
    both <- merge(bench[, c(key, "sm_p")], proto[, c(key, "sm_check_p")], by = key)
    # only the data sets both runs hold
    proto <- merge(proto, bench[, key], by = key)
    same_sm <- abs(both$sm_p - both$sm_check_p) <= 1e-12 * pmax(1, abs(both$sm_p))
    cat(sprintf("sm.ancova's p-value of the benchmark run equals the prototype's on %d of %d data sets (%d in the benchmark run)\n",
                sum(same_sm, na.rm = TRUE), nrow(both), nrow(bench)))
    if (!all(same_sm, na.rm = TRUE) || !nrow(both))
      stop("the benchmark run and the prototype did not run on the same data sets")
    bench$ms_p <- NULL
    bench$ms_s <- NULL
    names(proto)[names(proto) == "pkg_p"] <- "ms_p"
  }
  keep <- c(key, setdiff(grep("_p$", names(proto), value = TRUE), "sm_check_p"))
  raw <- merge(bench, proto[, keep], by = key)
  same <- raw$ms_p == raw$ms_rebuilt_p
  cat(sprintf("the prototype's rebuilt default equals the package's p-value on %d of %d data sets\n",
              sum(same, na.rm = TRUE), nrow(raw)))
}
# the scenarios in the order of scenarios.R (merge() sorts them by name)
source(file.path(script_dir, "scenarios.R"))
scen_order <- intersect(vapply(power_scenarios, `[[`, "", "name"), unique(raw$scenario))
methods <- sub("_p$", "", grep("_p$", names(raw), value = TRUE))
tab <- power_table(raw, methods, alpha)
tab <- tab[order(match(tab$scenario, scen_order)), ]
sm_h <- grep("^sm_h[0-9]+$", methods, value = TRUE)
if (length(sm_h)) {
  best <- do.call(rbind, lapply(split(tab[tab$method %in% sm_h, ], tab$scenario[tab$method %in% sm_h]),
                                function(t) { b <- t[which.max(t$adjusted), ]; b$method <- "sm_best"; b }))
  tab <- rbind(tab, best)
  tab <- tab[order(match(tab$scenario, scen_order)), ]
}
n <- max(tab$n_sets)

peer_labels <- c(sm_best = "sm.ancova best h", sm = "sm.ancova own h", tl2 = "T.L2",
                 gam_of = "mgcv ordered-factor smooth", gam_f = "mgcv F test")
peers <- intersect(names(peer_labels), unique(tab$method))
md <- c(sprintf("%d data sets per alternative and as many null twins; raw / size-adjusted power (paired-bootstrap s.e.) | level on the null twin.", n), "",
        power_markdown(tab, c("ms", peers), c("multiscale default", peer_labels[peers])))

# Each candidate against the goal: size-adjusted power within 0.05 of the
# best peer's on the shift, the slope and the shift and slope in 2 of 4
# groups; above every peer's on the narrow bump and the bump in one of 5
# groups; on no alternative more than 0.05 below the default's; the level
# on the null twins near 0.05 (pooled and largest shown). Differences with
# the default carry the paired bootstrap's s.e.
near_peer <- grep("^shift 0.25|^slope \\(|^shift and slope in 2 of 4", scen_order, value = TRUE)
ahead_of_peers <- grep("^narrow bump|^bump in one of 5", scen_order, value = TRUE)
cell <- function(m, s, what) tab[tab$method == m & tab$scenario == s, what]
diff_se <- function(m, ref, s) {
  a <- paired_p(raw, s, m); b <- paired_p(raw, s, ref)
  stats::sd(apply(bootstrap_adjusted(cbind(a$p1, b$p1), cbind(a$p0, b$p0), alpha), 1L, diff))
}
candidates <- setdiff(methods, c("ms", "ms_rebuilt", "sm", "tl2", "gam_of", "gam_f", sm_h))
if (length(candidates)) {
  rows <- lapply(c("ms", candidates), function(m) {
    vs_default <- vapply(scen_order, function(s) cell(m, s, "adjusted") - cell("ms", s, "adjusted"), 0)
    vs_peer <- vapply(scen_order, function(s) if (!length(peers)) NA_real_ else
      cell(m, s, "adjusted") - max(vapply(peers, function(p) cell(p, s, "adjusted"), 0)), 0)
    levels <- vapply(scen_order, function(s) cell(m, s, "level"), 0)
    worst <- which.min(vs_default)
    near <- vs_peer[near_peer]; ahead <- vs_peer[ahead_of_peers]
    data.frame(method = m,
               worst_near_peer = if (length(near)) min(near) else NA_real_,
               near_at = if (length(near)) near_peer[which.min(near)] else NA_character_,
               worst_ahead = if (length(ahead)) min(ahead) else NA_real_,
               worst_vs_default = vs_default[[worst]],
               worst_vs_default_se = if (m == "ms") 0 else diff_se(m, "ms", scen_order[worst]),
               worst_default_at = scen_order[worst],
               mean_vs_default = mean(vs_default),
               pooled_level = mean(raw[raw$hypothesis == "null", paste0(m, "_p")] <= alpha, na.rm = TRUE),
               max_level = max(levels), stringsAsFactors = FALSE)
  })
  goal <- do.call(rbind, rows)
  goal$meets_goal <- goal$worst_near_peer >= -0.05 & goal$worst_ahead > 0 &
    goal$worst_vs_default >= -0.05
  utils::write.csv(goal, paste0(out, "-goal.csv"), row.names = FALSE)
  md <- c(md, "", "Candidates against the goal (size-adjusted power; near: less the best peer's on the shift, the slope and the shift and slope in 2 of 4 groups, worst of the three; ahead: less the best peer's on the narrow bump and the bump in one of 5 groups, worst of the two; vs default: the worst alternative, with the paired s.e.):", "",
          "| candidate | near best peer | at | ahead of peers | worst vs default (s.e.) | at | mean vs default | level pooled / largest | meets the goal |",
          "|---|---|---|---|---|---|---|---|---|",
          sprintf("| %s | %+.3f | %s | %+.3f | %+.3f (%.3f) | %s | %+.3f | %.3f / %.3f | %s |", goal$method,
                  goal$worst_near_peer, goal$near_at, goal$worst_ahead, goal$worst_vs_default,
                  goal$worst_vs_default_se, goal$worst_default_at, goal$mean_vs_default,
                  goal$pooled_level, goal$max_level,
                  ifelse(is.na(goal$meets_goal), "", ifelse(goal$meets_goal, "yes", "no"))))
  md <- c(md, "", "Size-adjusted power of every candidate (level on the null twin in brackets):", "",
          paste0("| candidate | ", paste(scen_order, collapse = " | "), " |"),
          paste0("|---|", paste(rep("---", length(scen_order)), collapse = "|"), "|"),
          vapply(c("ms", peers, candidates), function(m)
            sprintf("| %s | %s |", m, paste(vapply(scen_order, function(s)
              sprintf("%s (%s)", fmt3(cell(m, s, "adjusted")), fmt3(cell(m, s, "level"))), ""),
              collapse = " | ")), ""))
}
utils::write.csv(tab, paste0(out, "-summary.csv"), row.names = FALSE)
writeLines(md, paste0(out, ".md"))
cat(md, sep = "\n")
