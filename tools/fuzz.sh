#!/bin/sh
# Builds the fuzz harnesses with Clang in build-fuzz/ and runs the three at
# once, each for SECONDS (default 60), logging to LOG_DIR (default
# build-fuzz/logs). Each starts from its seed corpus,
# Functions/fuzz/corpus/<routine>/, and from what earlier runs on this
# machine found, build-fuzz/corpus/<routine>/, where new inputs go. An input
# that fails is written to LOG_DIR/<routine>-crash-<hash> (or -leak-, -oom-,
# -timeout-). Fails if any harness finds a fault.
# Usage: tools/fuzz.sh [SECONDS] [LOG_DIR]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
logs=${2:-build-fuzz/logs}
routines="multiscale_stat cov_matrix peak_draw"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j 4 --target fuzzers
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for routine in $routines; do
  mkdir -p "build-fuzz/corpus/$routine"
  # -timeout: one input running 10 s counts as a hang; the outer timeout
  # stops a harness that does not come back at all.
  timeout $((seconds + 300)) "build-fuzz/Functions/fuzz/fuzz_$routine" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$logs/$routine-" \
    "build-fuzz/corpus/$routine" "Functions/fuzz/corpus/$routine" \
    >"$logs/$routine.log" 2>&1 &
  eval "pid_$routine=$!"
done

status=0
for routine in $routines; do
  if eval "wait \$pid_$routine"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$routine.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$routine.log")
    corpus=$(ls "build-fuzz/corpus/$routine" | wc -l)
    echo "fuzz_$routine: $runs executions in ${seconds} s ($rate/s), no finding; $corpus inputs kept in build-fuzz/corpus/$routine"
  else
    status=1
    echo "fuzz_$routine: FAILED; from $logs/$routine.log:"
    sed -n '/entry routine gives\|FUZZ FAILURE\|ERROR\|runtime error\|was written\|guard cell/,$p' \
      "$logs/$routine.log" | grep -v '^#[0-9]' | head -n 40
    grep 'Test unit written to' "$logs/$routine.log" || true
  fi
done
exit $status
