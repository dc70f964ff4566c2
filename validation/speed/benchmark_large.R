#!/usr/bin/env Rscript
# The test on large data beside what a user would take instead: sm.ancova
# binned, mgcv's bam (discrete = TRUE) and gam, and fANCOVA's T.L2, on the
# same data sets. A benchmark, not a test: it asserts nothing and writes
# markdown tables (elapsed seconds; ratios from this one run).
#
# Usage, from the root of the repository, after installing the package:
#   tools/install-r-package.sh build/R-library
#   OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/speed/benchmark_large.R \
#     [--out=FILE] [--largest=1000000] [--reps=3] [--workers=3] [--tl2-largest=5000]
#     [--gam-largest=100000]
#
#   - peers: 3 x 500, 2 x 5000 and 2 x 50,000, every method in this process
#     in interleaved rounds (medians of --reps; T.L2, B = 200, once and only
#     up to --tl2-largest per group);
#   - ladder: 2 groups of n, n = 10^4 to --largest in half decades, each
#     run in a fresh R process (after one run on 2 x 500 that loads the
#     packages) that reports the call's time and the process's peak
#     resident memory (VmHWM), and beside it the peak of the proportional
#     set sizes of the process and its forked children (the test's child
#     that runs the resamples), sampled by a shell loop: the default test, bam and
#     sm.ancova binned at every size, gam up to --gam-largest; the growth
#     exponent of each step, log(time rose) / log(size rose);
#   - multisession: the test at 2 x 50,000 on --workers local workers of
#     future::plan(multisession) against the sequential plan, alternating
#     runs after one on each plan, medians of --reps, and whether both give
#     the same result.
# One core throughout (OPENBLAS_NUM_THREADS=1, workers = 1) but for the
# multisession run. Data: x uniform on [0, 1], sin(2 pi x) plus normal noise
# of sd 0.4 (3 x 500: three groups of it); the ladder's second group has a
# bump of 0.3 around x = 0.6.

suppressPackageStartupMessages(library(compareCurves))
args <- commandArgs(trailingOnly = TRUE)
source(file.path("validation", "script_options.R"))   # option(), script_dir
source(file.path(script_dir, "..", "peers.R"))

simulate_data <- function(sizes, bump = 0, seed = 1) {
  set.seed(seed)
  group <- factor(rep(seq_along(sizes), sizes))   # numbers: T.L2 takes no letters
  x <- runif(length(group))
  y <- sin(2 * pi * x) + bump * (group == "2") * exp(-(x - 0.6)^2 / 0.005) +
    rnorm(length(x), sd = 0.4)
  data.frame(y = y, x = x, group = group)
}
methods <- list(
  test = function(d) suppressMessages(suppressWarnings(
    multiscale_test(y ~ x | group, data = d, seed = 1L, progress = FALSE))),
  sm = function(d) peer_sm(d$x, d$y, d$group),
  bam = function(d) peer_bam(d$x, d$y, d$group),
  gam = function(d) peer_gam(d$x, d$y, d$group),
  tl2 = function(d) { set.seed(1); peer_tl2(d$x, d$y, d$group, B = 200) })
elapsed <- function(f) system.time(f())[["elapsed"]]

# Child mode: one method on one size, in a fresh process; prints the call's
# seconds and the process's peak resident memory in kB.
child <- option("child", "")
if (nzchar(child)) {
  part <- strsplit(child, ":")[[1L]]
  # once on small data first, so that the time is not that of loading
  # the packages and libraries
  methods[[part[1L]]](simulate_data(c(500, 500), bump = 0.3))
  d <- simulate_data(rep(as.numeric(part[2L]), 2L), bump = 0.3)
  s <- elapsed(function() methods[[part[1L]]](d))
  peak <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
  cat(sprintf("RESULT %.4f %s\n", s, gsub("[^0-9]", "", peak)))
  quit(save = "no")
}

out_file <- option("out", file.path(script_dir, "large_results.md"))
largest <- as.numeric(option("largest", "1000000"))
reps <- as.integer(option("reps", "3"))
workers <- as.integer(option("workers", "3"))
tl2_largest <- as.numeric(option("tl2-largest", "5000"))
gam_largest <- as.numeric(option("gam-largest", "100000"))
stamp <- function(...) cat(sprintf("[%s] %s\n", format(Sys.time(), "%H:%M:%S"), sprintf(...)))

git <- function(...) tryCatch(system2("git", c("-C", shQuote(script_dir), ...), stdout = TRUE,
                                      stderr = FALSE), error = function(e) character())
commit <- git("rev-parse", "--short", "HEAD")
dirty <- length(git("status", "--porcelain", "--untracked-files=no", "--", "../../compareCurves")) > 0L
build <- sprintf("commit %s%s", if (length(commit)) commit else "unknown",
                 if (dirty) " with uncommitted changes to the package" else "")
f3 <- function(v) ifelse(is.na(v), "–", formatC(v, digits = 3, format = "fg"))

# ------------------------------------------------------------ peers
peer_sizes <- list(`3 x 500` = rep(500, 3), `2 x 5,000` = c(5000, 5000),
                   `2 x 50,000` = c(50000, 50000))
peer_rows <- lapply(names(peer_sizes), function(label) {
  sizes <- peer_sizes[[label]]
  d <- simulate_data(sizes)
  use <- c("test", "sm", "bam", "gam", if (max(sizes) <= tl2_largest) "tl2")
  times <- matrix(NA_real_, reps, length(methods), dimnames = list(NULL, names(methods)))
  for (m in use) methods[[m]](d)             # once each before timing
  for (r in seq_len(reps)) for (m in setdiff(use, "tl2")) times[r, m] <- elapsed(function() methods[[m]](d))
  if ("tl2" %in% use) times[1L, "tl2"] <- elapsed(function() methods$tl2(d))
  med <- apply(times, 2L, stats::median, na.rm = TRUE)
  med[is.nan(med)] <- NA
  stamp("peers %s: %s", label, paste(names(med), f3(med), collapse = ", "))
  fastest <- min(med[c("sm", "bam")], na.rm = TRUE)
  sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |", label, f3(med[["test"]]), f3(med[["sm"]]),
          f3(med[["bam"]]), f3(med[["gam"]]), f3(med[["tl2"]]), f3(med[["test"]] / fastest),
          f3(med[["test"]] / med[["sm"]]), f3(med[["tl2"]] / med[["test"]]))
})

# ------------------------------------------------------------ ladder
ladder <- unique(round(10^seq(4, log10(largest), by = 0.5)))
# The child's seconds, its peak resident set (kB) and the peak of the
# proportional set sizes of it and its own children added up (kB, sampled
# every 0.25 s): the test runs its resamples in a forked child of its own
# on one process (in_child of workers.R), whose memory the first leaves out.
tree_poll <- paste(
  '"$0" "$@" & pid=$!; peak=0',
  'while kill -0 $pid 2>/dev/null; do t=0',
  '  for p in $pid $(pgrep -P $pid); do',
  '    v=$(awk \'/^Pss:/ {print $2}\' /proc/$p/smaps_rollup 2>/dev/null); t=$((t + ${v:-0}))',
  '  done; [ $t -gt $peak ] && peak=$t; sleep 0.25', 'done; wait $pid; echo "TREE $peak"',
  sep = "\n")
in_child <- function(method, n) {
  out <- system2("bash", c("-c", shQuote(tree_poll), file.path(R.home("bin"), "Rscript"),
                           file.path(script_dir, "benchmark_large.R"),
                           sprintf("--child=%s:%.0f", method, n)),
                 stdout = TRUE, stderr = FALSE)
  hit <- grep("^RESULT ", out, value = TRUE)
  tree <- grep("^TREE ", out, value = TRUE)
  if (!length(hit)) return(c(NA, NA, NA))
  c(as.numeric(strsplit(hit, " ")[[1L]][2:3]),
    if (length(tree)) as.numeric(sub("^TREE ", "", tree[1L])) else NA)
}
lad <- lapply(ladder, function(n) {
  r <- list(test = in_child("test", n), bam = in_child("bam", n), sm = in_child("sm", n),
            gam = if (n <= gam_largest) in_child("gam", n) else c(NA, NA, NA))
  stamp("ladder 2 x %.0f: test %.2f s (%.0f MB, %.0f MB with its child), bam %.2f, sm %.2f, gam %s",
        n, r$test[1L], r$test[2L] / 1024, r$test[3L] / 1024, r$bam[1L], r$sm[1L], f3(r$gam[1L]))
  r
})
test_s <- vapply(lad, function(r) r$test[1L], 0)
ladder_rows <- vapply(seq_along(ladder), function(i) {
  r <- lad[[i]]
  growth <- if (i > 1L) log(test_s[i] / test_s[i - 1L]) / log(ladder[i] / ladder[i - 1L]) else NA
  fastest <- min(r$bam[1L], r$sm[1L], na.rm = TRUE)
  sprintf("| 2 x %s | %s | %s | %.0f | %.0f | %s | %s | %s | %s |", format(ladder[i], big.mark = ",", scientific = FALSE),
          f3(r$test[1L]), f3(growth), r$test[2L] / 1024, r$test[3L] / 1024, f3(r$bam[1L]),
          f3(r$sm[1L]), f3(r$gam[1L]), f3(r$test[1L] / fastest))
}, "")

# ------------------------------------------------------------ multisession
d <- simulate_data(c(50000, 50000), bump = 0.3)
options(socketOptions = NULL)
cl_plan <- function(k) if (k == 1L) future::plan(future::sequential) else
  future::plan(future::multisession, workers = k)
res <- list()
times <- matrix(NA_real_, reps, 2L, dimnames = list(NULL, c("1", as.character(workers))))
for (k in c(1L, workers)) { cl_plan(k); res[[as.character(k)]] <- methods$test(d) }
for (r in seq_len(reps)) for (k in c(1L, workers)) {
  cl_plan(k)
  times[r, as.character(k)] <- elapsed(function() methods$test(d))
}
future::plan(future::sequential)
same <- identical(res[[1L]]$pairs, res[[2L]]$pairs) &&
  identical(res[[1L]]$null$max_corrected, res[[2L]]$null$max_corrected)
ms <- apply(times, 2L, stats::median)
stamp("multisession: sequential %.2f s, %d workers %.2f s, same %s", ms[1L], workers, ms[2L], same)

lines <- c(
  sprintf("Made by validation/speed/benchmark_large.R on %d cores (%s), one core used but for the multisession run; %s; R %s; %s UTC.",
          parallel::detectCores(), "AMD EPYC", build, getRversion(),
          format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC")),
  "", "Peers: medians of interleaved runs in one process (T.L2, B = 200, one run).", "",
  "| data | default test | sm.ancova binned | mgcv bam (discrete) | mgcv gam | T.L2 | test / faster of sm and bam | test / sm.ancova | T.L2 / test |",
  "|---|---|---|---|---|---|---|---|---|", unlist(peer_rows), "",
  "Ladder: each call in a fresh R process; peak MB is that process's peak resident set (data included), with its child the peak of the proportional set sizes of it and its forked children added up (sampled every 0.25 s; the test runs its resamples in a child where the calls would be cut); growth: log(time rose) / log(size rose) from the size before.", "",
  "| data | default test | growth | peak MB | with its child, MB | bam | sm.ancova binned | gam | test / faster of sm and bam |",
  "|---|---|---|---|---|---|---|---|---|", ladder_rows, "",
  sprintf("| 2 x 50,000 | sequential | multisession, %d workers | speed-up | same result |", workers),
  "|---|---|---|---|---|",
  sprintf("| | %.2f | %.2f | %.2f | %s |", ms[1L], ms[2L], ms[1L] / ms[2L], same))
writeLines(lines, out_file)
cat(lines, sep = "\n")
