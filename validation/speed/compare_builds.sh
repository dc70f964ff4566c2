#!/bin/sh
# Times the default test and one multiscale_stat call (and T.L2 where
# asked for) for two installed builds of compareCurves, in interleaved
# rounds (BEFORE, AFTER, BEFORE, AFTER, ...: the same machine load for
# both), one core, and prints each build's medians over the rounds and the
# ratios BEFORE / AFTER.
# Usage, from the root of the repository:
#   validation/speed/compare_builds.sh BEFORE_LIB AFTER_LIB [ROUNDS] [ARGS...]
# ARGS go to validation/speed/compare_builds.R (--sizes=..., --reps=...,
# --tl2=...).
set -eu
before=$1
after=$2
rounds=${3:-2}
shift 2
[ $# -gt 0 ] && shift
export OPENBLAS_NUM_THREADS=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=1
while [ "$i" -le "$rounds" ]; do
  R_LIBS="$before" Rscript validation/speed/compare_builds.R "$@" >>"$tmp/before"
  R_LIBS="$after" Rscript validation/speed/compare_builds.R "$@" >>"$tmp/after"
  i=$((i + 1))
done
Rscript -e '
  read <- function(f) { d <- read.table(f, col.names = c("size", "test", "stat", "tl2"))
    aggregate(cbind(test, stat, tl2) ~ size, d, stats::median, na.action = na.pass) }
  b <- read(commandArgs(TRUE)[1]); a <- read(commandArgs(TRUE)[2])
  m <- merge(b, a, by = "size", suffixes = c(".before", ".after"))
  m$test.ratio <- m$test.before / m$test.after
  m$excess.before <- m$test.before - m$stat.before
  m$excess.after <- m$test.after - m$stat.after
  m$tl2.over.test.before <- m$tl2.before / m$test.before
  m$tl2.over.test.after <- m$tl2.after / m$test.after
  print(m, digits = 4, row.names = FALSE)' "$tmp/before" "$tmp/after"
