#!/bin/bash
# How soon a running test stops after SIGINT (what Ctrl-C sends), and
# whether its forked workers are gone when it has stopped. Starts the
# default test on 2 groups of N observations with WORKERS forked workers in
# a fresh R process, sends SIGINT after DELAY seconds (past the set-up, in
# the resamples), and reports the seconds until the process has exited and
# which of its workers are still alive then and two seconds later.
# CALL_SECONDS sets options(compareCurves.call_seconds), the longest a
# library call should take (default 1.5).
# Usage, from the root of the repository, after installing the package:
#   R_LIBS=build/R-library validation/speed/interrupt_check.sh [N] [WORKERS] [DELAY] [CALL_SECONDS]
set -u
n=${1:-1000000}
workers=${2:-1}
delay=${3:-40}
seconds=${4:-1.5}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
OPENBLAS_NUM_THREADS=1 Rscript -e "
suppressPackageStartupMessages(library(compareCurves))
options(compareCurves.call_seconds = $seconds)
set.seed(1); n <- $n; x <- runif(2 * n); g <- factor(rep(c('a', 'b'), each = n))
y <- sin(2 * pi * x) + rnorm(2 * n, sd = 0.4)
r <- multiscale_test(y, x, g, seed = 1L, progress = FALSE, workers = $workers)
cat('finished before the interrupt\n')" >"$log" 2>&1 &
pid=$!
sleep "$delay"
kids=$(pgrep -P "$pid" | tr '\n' ' ')
t0=$(date +%s.%N)
kill -INT "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
t1=$(date +%s.%N)
alive() { for k in $kids; do kill -0 "$k" 2>/dev/null && printf ' %s' "$k"; done; }
at_exit=$(alive)
sleep 2
later=$(alive)
printf 'calls of at most %s s: ' "$seconds"
printf '2 x %s, workers = %s: stopped %.2f s after SIGINT; workers before: [%s]; alive at exit: [%s]; 2 s later: [%s]\n' \
  "$n" "$workers" "$(echo "$t1 - $t0" | bc)" "$kids" "$at_exit" "$later"
tail -n 2 "$log"
