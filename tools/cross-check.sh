#!/bin/sh
# Builds the libraries for every other platform and checks them:
#   windows-x64       mingw-w64, UCRT: export and import tables, no fused
#                     multiply-add, conformance cases and the differential
#                     checks of resample_stat's routines (bootstrap_stat's
#                     among them) under wine
#   aarch64-gcc       GCC for aarch64 Linux: ELF contract, no fused
#                     multiply-add, conformance cases and the resample_stat
#                     check under qemu
#   aarch64-clang     the same with Clang
#   macos-arm64       Clang and lld for arm64-apple-macos11: link, exports,
#                     imports, no fused multiply-add (nothing runs)
#   macos-x86_64      the same for x86_64-apple-macos10.13
# Linux x86-64 is built and checked by the first test stage.
# Usage: tools/cross-check.sh [BUILD_ROOT]   (default build-cross; rebuilt
# from scratch, with a fresh wine prefix). Every build step, emulator and
# wine call runs under a timeout, so a hang fails the run.
set -eu
cd "$(dirname "$0")/.."
root=${1:-build-cross}
jobs=${JOBS:-4}
tools/install-deps.sh
rm -rf "$root"
mkdir -p "$root"
root=$(cd "$root" && pwd)
toolchains=$(pwd)/cmake/toolchains

stop_wine() {
  [ -d "$root/windows-x64/wine-prefix" ] &&
    WINEPREFIX="$root/windows-x64/wine-prefix" timeout 60 wineserver -k 2>/dev/null || true
}
trap stop_wine EXIT

failed=""
summary=""
# target NAME CMAKE-ARGUMENTS...
target() {
  name=$1
  shift
  dir="$root/$name"
  start=$(date +%s)
  echo "== $name"
  if timeout 300 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >"$dir.configure.log" 2>&1 &&
     timeout 900 cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
    if timeout 1200 ctest --test-dir "$dir" -j "$jobs" --timeout 300 --output-on-failure; then
      result=passed
    else
      result=FAILED
    fi
  else
    result="FAILED to build"
    tail -30 "$dir.configure.log" "$dir.build.log" 2>/dev/null || true
  fi
  cases=$(grep -ho '^[0-9]* passed, [0-9]* failed$' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null |
          tail -1 || true)
  resampled=$(grep -ho '^resample_stat: [0-9]* cases passed, [0-9]* failed$' \
              "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | tail -1 || true)
  inflation=$(grep -ho '^fit_inflation: [0-9]* cases passed, [0-9]* failed$' \
              "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | tail -1 || true)
  bootstrap=$(grep -ho '^bootstrap_stat: [0-9]* cases passed, [0-9]* failed$' \
              "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | tail -1 || true)
  line="$name: $result in $(( $(date +%s) - start )) s${cases:+; conformance: $cases}${resampled:+; $resampled}${inflation:+; $inflation}${bootstrap:+; $bootstrap}"
  summary="$summary$line
"
  [ "$result" = passed ] || failed="$failed $name"
}

target windows-x64 -DCMAKE_TOOLCHAIN_FILE="$toolchains/mingw-w64.cmake"
stop_wine
target aarch64-gcc -DCMAKE_TOOLCHAIN_FILE="$toolchains/aarch64-linux-gcc.cmake"
target aarch64-clang -DCMAKE_TOOLCHAIN_FILE="$toolchains/aarch64-linux-clang.cmake"
target macos-arm64 -DCMAKE_TOOLCHAIN_FILE="$toolchains/macos-clang.cmake" \
  -DMACOS_TARGET=arm64-apple-macos11
target macos-x86_64 -DCMAKE_TOOLCHAIN_FILE="$toolchains/macos-clang.cmake" \
  -DMACOS_TARGET=x86_64-apple-macos10.13

echo "== summary"
printf '%s' "$summary"
if [ -n "$failed" ]; then
  echo "cross-platform checks failed:$failed"
  exit 1
fi
