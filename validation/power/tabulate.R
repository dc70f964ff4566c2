#!/usr/bin/env Rscript
# The tables of the power rounds (docs/notebook/calibration-rounds.md) from
# the raw results of benchmark.R and global_prototype.R on the same data
# sets (joined by scenario, data set and
# hypothesis; several runs of each, e.g. data sets 1-300 and 301-500, are
# stacked): the default and the peers, and each candidate of the prototype
# against the goal (size-adjusted power at least the best peer's, or within
# one Monte Carlo s.e. of it, on every alternative; nowhere more than 0.03
# below the default; level at most 0.065 on every null twin).
#
# When the prototype's rows hold the package's own p-value (pkg_p, the
# default as installed when the prototype ran), that is the default here, and
# the benchmark run contributes the peers only, after the check that it
# holds the same data sets.
#
# Usage: Rscript validation/power/tabulate.R --bench=a-raw.csv.gz[,b-raw.csv.gz] \
#          --proto=c-raw.csv.gz[,...] [--out=results/<tag>]

source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "summary.R"))
read_all <- function(files) do.call(rbind, lapply(strsplit(files, ",")[[1L]], utils::read.csv,
                                                  stringsAsFactors = FALSE))
bench <- read_all(option("bench", ""))
proto_files <- option("proto", "")
out <- option("out", file.path(script_dir, "results", "tables"))
alpha <- 0.05
key <- c("scenario", "rep", "hypothesis")
raw <- bench
if (nzchar(proto_files)) {
  proto <- read_all(proto_files)
  names(proto)[names(proto) == "ms_p"] <- "ms_rebuilt_p"
  if ("pkg_p" %in% names(proto)) {
    # The prototype ran the package as installed (pkg_p) and sm.ancova at its
    # own bandwidth (sm_check_p) on each data set: the peers' results of the
    # benchmark run are used only if its sm.ancova p-values are the same
    # (to the csv's 15 digits) on every data set, and the default is the
    # package's as the prototype ran it.
    both <- merge(bench[, c(key, "sm_p")], proto[, c(key, "sm_check_p")], by = key)
    same_sm <- abs(both$sm_p - both$sm_check_p) <= 1e-12 * pmax(1, abs(both$sm_p))
    cat(sprintf("sm.ancova's p-value of the benchmark run equals the prototype's on %d of %d data sets (%d in the benchmark run)\n",
                sum(same_sm, na.rm = TRUE), nrow(both), nrow(bench)))
    if (!all(same_sm, na.rm = TRUE) || nrow(both) != nrow(proto))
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
scen_order <- unique(bench$scenario)
methods <- sub("_p$", "", grep("_p$", names(raw), value = TRUE))
tab <- power_table(raw, methods, alpha)
tab <- tab[order(match(tab$scenario, scen_order)), ]
sm_h <- grep("^sm_h[0-9]+$", methods, value = TRUE)
best <- do.call(rbind, lapply(split(tab[tab$method %in% sm_h, ], tab$scenario[tab$method %in% sm_h]),
                              function(t) { b <- t[which.max(t$adjusted), ]; b$method <- "sm_best"; b }))
tab <- rbind(tab, best)
tab <- tab[order(match(tab$scenario, scen_order)), ]
n <- max(tab$n_sets)

peers <- c("sm_best", "sm", "tl2")
md <- c(sprintf("%d data sets per alternative and as many null twins.", n), "",
        power_markdown(tab, c("ms", peers),
                       c("multiscale default", "sm.ancova best h", "sm.ancova own h", "T.L2")))

# each candidate against the goal
get <- function(m, s, what) tab[tab$method == m & tab$scenario == s, what]
candidates <- setdiff(methods, c("ms", "ms_rebuilt", "sm", "tl2", sm_h))
if (length(candidates)) {
  rows <- lapply(c("ms", candidates), function(m) {
    gaps <- vapply(scen_order, function(s) {
      peer <- vapply(peers, function(p) get(p, s, "adjusted"), 0)
      top <- which.max(peer)
      c(vs_peer = get(m, s, "adjusted") - peer[[top]],
        peer_se = get(peers[top], s, "adjusted_se"),
        vs_default = get(m, s, "adjusted") - get("ms", s, "adjusted"))
    }, numeric(3))
    levels <- vapply(scen_order, function(s) get(m, s, "level"), 0)
    data.frame(method = m,
               worst_vs_peer = min(gaps["vs_peer", ]),
               at = scen_order[which.min(gaps["vs_peer", ])],
               below_peer_by_more_than_se = sum(gaps["vs_peer", ] < -gaps["peer_se", ]),
               worst_vs_default = min(gaps["vs_default", ]),
               worst_default_at = scen_order[which.min(gaps["vs_default", ])],
               max_level = max(levels), stringsAsFactors = FALSE)
  })
  goal <- do.call(rbind, rows)
  goal$meets_goal <- goal$below_peer_by_more_than_se == 0 & goal$worst_vs_default >= -0.03 &
    goal$max_level <= 0.065
  utils::write.csv(goal, paste0(out, "-goal.csv"), row.names = FALSE)
  md <- c(md, "", "Candidates against the goal (adjusted power less the best peer's on the worst alternative, and less the default's):", "",
          "| candidate | worst vs best peer | at | alternatives below the best peer by more than its s.e. | worst vs default | at | largest level | meets the goal |",
          "|---|---|---|---|---|---|---|---|",
          sprintf("| %s | %+.3f | %s | %d | %+.3f | %s | %.3f | %s |", goal$method, goal$worst_vs_peer,
                  goal$at, goal$below_peer_by_more_than_se, goal$worst_vs_default,
                  goal$worst_default_at, goal$max_level, ifelse(goal$meets_goal, "yes", "no")))
  md <- c(md, "", "Size-adjusted power of every candidate (level on the null twin in brackets):", "",
          paste0("| candidate | ", paste(scen_order, collapse = " | "), " |"),
          paste0("|---|", paste(rep("---", length(scen_order)), collapse = "|"), "|"),
          vapply(c("ms", peers, candidates), function(m)
            sprintf("| %s | %s |", m, paste(vapply(scen_order, function(s)
              sprintf("%s (%s)", fmt3(get(m, s, "adjusted")), fmt3(get(m, s, "level"))), ""),
              collapse = " | ")), ""))
}
utils::write.csv(tab, paste0(out, "-summary.csv"), row.names = FALSE)
writeLines(md, paste0(out, ".md"))
cat(md, sep = "\n")
