#!/bin/sh
# Runs every test: installs what is missing, then each stage of tools/test.d
# in the order of its number (the C++ build and tests first). Stops at the
# first stage that fails.
# Usage: tools/test.sh
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
passed=0
for stage in tools/test.d/*.sh; do
  echo "== $(basename "$stage")"
  start=$(date +%s)
  if ! sh "$stage"; then
    echo "== $(basename "$stage") FAILED after $(( $(date +%s) - start )) s"
    echo "stages: $passed passed, 1 failed"
    exit 1
  fi
  echo "== $(basename "$stage") passed in $(( $(date +%s) - start )) s"
  passed=$((passed + 1))
done
echo "stages: $passed passed, 0 failed"
