#!/bin/sh
# Builds the fuzz harnesses with Clang in build-fuzz/ and runs them all at
# once, each for SECONDS (default 60), logging to LOG_DIR (default
# build-fuzz/logs). Each starts from the seed corpus of its routine,
# native/fuzz/corpus/<routine>/, and from what earlier runs on this
# machine found, build-fuzz/corpus/<harness>/, where new inputs go. An input
# that fails is written to LOG_DIR/<harness>-crash-<hash> (or -leak-, -oom-,
# -timeout-). Fails if any harness finds a fault.
# Usage: tools/fuzz.sh [SECONDS] [LOG_DIR]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
logs=${2:-build-fuzz/logs}
harnesses="multiscale_stat multiscale_stat_two_lanes cov_matrix cov_matrix_two_lanes peak_draw
  resample_stat resample_stat_two_lanes fit_inflation bootstrap_stat bootstrap_stat_two_lanes
  global_stat global_stat_two_lanes linear_algebra linear_algebra_two_lanes pilot_fit field_normals"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j 4 --target fuzzers
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for harness in $harnesses; do
  routine=${harness%_two_lanes}
  mkdir -p "build-fuzz/corpus/$harness"
  # -timeout: one input running 10 s counts as a hang; the outer timeout
  # stops a harness that does not come back at all.
  timeout $((seconds + 300)) "build-fuzz/native/fuzz/fuzz_$harness" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$logs/$harness-" \
    "build-fuzz/corpus/$harness" "native/fuzz/corpus/$routine" \
    >"$logs/$harness.log" 2>&1 &
  eval "pid_$harness=$!"
done

status=0
for harness in $harnesses; do
  if eval "wait \$pid_$harness"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$harness.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$harness.log")
    corpus=$(ls "build-fuzz/corpus/$harness" | wc -l)
    echo "fuzz_$harness: $runs executions in ${seconds} s ($rate/s), no finding; $corpus inputs kept in build-fuzz/corpus/$harness"
  else
    status=1
    echo "fuzz_$harness: FAILED; from $logs/$harness.log:"
    sed -n '/entry routine gives\|FUZZ FAILURE\|ERROR\|runtime error\|was written\|guard cell/,$p' \
      "$logs/$harness.log" | grep -v '^#[0-9]' | head -n 40
    grep 'Test unit written to' "$logs/$harness.log" || true
  fi
done
exit $status
