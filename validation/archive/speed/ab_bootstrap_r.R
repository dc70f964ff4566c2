#!/usr/bin/env Rscript
# The default test with the R side of the bootstrap as of an earlier commit
# (--before, default 4cccdb6, the last whose R drew the multipliers: every
# function and setting of calibration.R and where_compared.R at that
# commit, read from git) against the installed package's, in one process:
# the two swapped into the namespace in turn, in random order each round, so
# that both see the same machine load; prints the medians, their ratio, and
# whether the null maxima have the same bits. A benchmark, not a test: it
# asserts nothing. (It first compared 4dc982f, whose draws had the same bits
# as the build after it; since the library draws the multipliers from
# per-resample keys, 930b6a2, the draws of a build before that differ by
# design, and "same bits FALSE" against such a build is expected: the law
# is the same, every resample's numbers are not.)
# The earlier functions are evaluated in an environment of their own whose
# parent is the namespace, so that they find each other (the R draws of
# the multipliers, the engine's route of responses through resample_stat)
# before the installed ones; only the names both define are swapped in.
# The library is the installed one: resample_stat keeps its interface.
# Usage, from the root of the repository (a git clone holding --before):
#   OPENBLAS_NUM_THREADS=1 R_LIBS=LIB Rscript validation/archive/speed/ab_bootstrap_r.R \
#     [--sizes=2x100,3x500,10x200,2x5000] [--rounds=15] [--before=4cccdb6]
suppressPackageStartupMessages(library(compareCurves))
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit)) sub(sprintf("^--%s=", name), "", hit[1L]) else default
}
sizes <- strsplit(option("sizes", "2x100,3x500,10x200,2x5000"), ",")[[1L]]
rounds <- as.integer(option("rounds", "15"))
before <- option("before", "4cccdb6")
ns <- asNamespace("compareCurves")
old <- new.env(parent = ns)
for (f in c("calibration.R", "where_compared.R"))
  eval(parse(text = system2("git", c("show", paste0(before, ":compareCurves/R/", f)), stdout = TRUE)),
       envir = old)
names_swapped <- intersect(ls(old, all.names = TRUE), ls(ns, all.names = TRUE))
for (f in ls(old, all.names = TRUE)) if (is.function(old[[f]])) environment(old[[f]]) <- old
variants <- list(before = mget(names_swapped, envir = old), after = mget(names_swapped, envir = ns))
use <- function(v) for (f in names_swapped) {
  x <- variants[[v]][[f]]
  if (bindingIsLocked(f, ns)) {
    unlockBinding(f, ns)
    assign(f, x, envir = ns)
    lockBinding(f, ns)
  } else assign(f, x, envir = ns)
}
data_of <- function(groups, n, seed) {
  set.seed(seed)
  x <- runif(groups * n)
  data.frame(y = sin(2 * pi * x) + rnorm(groups * n, sd = 0.4), x = x,
             group = factor(rep(seq_len(groups), each = n)))
}
for (size in sizes) {
  gn <- as.numeric(strsplit(size, "x")[[1L]])
  d <- data_of(gn[1L], gn[2L], 1)
  run <- function() suppressWarnings(multiscale_test(y ~ x | group, data = d, seed = 1L,
                                                     progress = FALSE))
  maxima <- list()
  for (v in names(variants)) { use(v); maxima[[v]] <- run()$null$max_corrected }
  times <- list(before = numeric(), after = numeric())
  for (i in seq_len(rounds)) for (v in sample(names(variants))) {
    use(v)
    times[[v]] <- c(times[[v]], system.time(run())[["elapsed"]])
  }
  b <- stats::median(times$before); a <- stats::median(times$after)
  cat(sprintf("%-8s before %.4f s  after %.4f s  before/after %.3f  same bits %s\n", size, b, a,
              b / a, identical(maxima$before, maxima$after)))
}
use("after")
