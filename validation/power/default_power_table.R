#!/usr/bin/env Rscript
# Size-adjusted power of the installed default beside the peers and the
# default before it, on the same data sets: a benchmark.R run of the
# installed default (--methods=ms, and the local look on the same
# resamples: --methods=local in the same run or in one given by --local)
# joined with an earlier benchmark.R run of the peers on the same data sets
# (its ms_p, the default of its time, stands for the local windows where
# there is no local_p), by scenario, data set and hypothesis (the peers'
# run must hold every data set of the default's). Per alternative: raw /
# size-adjusted power (paired-bootstrap s.e.) and the level on the null
# twin of each method, then the installed default's size-adjusted power
# minus the former default's and minus the best peer's, with the s.e. of
# each difference from the same paired-bootstrap draws of the
# (alternative, twin) pairs for both methods.
#
# Usage, from the root of the repository:
#   Rscript validation/power/default_power_table.R --default=FILE --peers=FILE \
#     [--local=FILE] [--out=FILE]

source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "summary.R"))
source(file.path(script_dir, "scenarios.R"))
read <- function(f) utils::read.csv(gzfile(f), stringsAsFactors = FALSE)
key <- c("scenario", "rep", "hypothesis")
new <- read(option("default", ""))
local_file <- option("local", "")
if (nzchar(local_file)) new <- merge(new, read(local_file)[c(key, "local_p")], by = key)
peers <- read(option("peers", ""))
out <- option("out", "")
alpha <- 0.05
# the former default: the local look of the default's own run where it has
# one (benchmark.R's method local, the same resamples), else the peers'
# run's default of its time
local_here <- "local_p" %in% names(new)
names(peers)[names(peers) == "ms_p"] <- "peers_ms_p"
names(new)[names(new) == "local_p"] <- "before_p"
if (!local_here) names(peers)[names(peers) == "peers_ms_p"] <- "before_p"
peer_methods <- intersect(c("sm", "tl2", "gam_of", "gam_f"),
                          sub("_p$", "", grep("_p$", names(peers), value = TRUE)))
raw <- merge(new[c(key, "ms_p", if (local_here) "before_p")],
             peers[c(key, if (!local_here) "before_p", paste0(peer_methods, "_p"))], by = key)
if (nrow(raw) != nrow(new))
  stop("the peers' run holds ", nrow(raw), " of the ", nrow(new), " data sets of the default's run")
scen_order <- intersect(vapply(power_scenarios, `[[`, "", "name"), unique(raw$scenario))
methods <- c("ms", "before", peer_methods)
labels <- c(ms = "default (both looks)", before = "former default (local)", sm = "sm.ancova own h",
            tl2 = "T.L2", gam_of = "mgcv ordered-factor smooth", gam_f = "mgcv F test")
tab <- power_table(raw, methods, alpha)
tab <- tab[order(match(tab$scenario, scen_order)), ]

# paired differences of size-adjusted power: the default against the former
# default and against the best peer (by size-adjusted power)
diffs <- vapply(scen_order, function(s) {
  t <- tab[tab$scenario == s, ]
  best <- t$method[t$method %in% peer_methods][which.max(t$adjusted[t$method %in% peer_methods])]
  cols <- c("ms", "before", best)
  pp <- lapply(cols, function(m) paired_p(raw, s, m))
  draws <- bootstrap_adjusted(sapply(pp, `[[`, "p1"), sapply(pp, `[[`, "p0"), alpha)
  adj <- t$adjusted[match(cols, t$method)]
  c(sprintf("%+.3f (%.3f)", adj[1L] - adj[2L], stats::sd(draws[, 1L] - draws[, 2L])),
    sprintf("%+.3f (%.3f) vs %s", adj[1L] - adj[3L], stats::sd(draws[, 1L] - draws[, 3L]),
            labels[[best]]))
}, character(2L))
n <- length(unique(raw$rep))
md <- c(sprintf("Power at alpha = %g on data sets %d-%d (%d per alternative, as many null twins, seed %d): raw / size-adjusted power (paired-bootstrap s.e.) | level on the null twin. Default: multiscale_test() as installed; former default: the local windows alone, %s.",
                alpha, min(raw$rep), max(raw$rep), n, power_seed,
                if (local_here) "look = \"local\" on the same resamples" else
                  "from the peers' run on the same data sets (the resamples of its time)"), "",
        power_markdown(tab, methods, labels[methods]), "",
        "| alternative | default - former default (paired s.e.) | default - best peer (paired s.e.) |",
        "|---|---|---|",
        sprintf("| %s | %s | %s |", scen_order, diffs[1L, ], diffs[2L, ]), "",
        sprintf("Level on the twins, mean / worst: %s.", paste(vapply(methods, function(m) {
          l <- tab$level[tab$method == m]
          sprintf("%s %.3f / %.3f", labels[[m]], mean(l), max(l))
        }, ""), collapse = "; ")))
if (nzchar(out)) writeLines(md, out)
cat(md, sep = "\n")
