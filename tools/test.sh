#!/bin/sh
# Runs every test: installs what is missing, then each stage of tools/test.d
# in the order of its number (the C++ build and tests first).
# Usage: tools/test.sh
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
for stage in tools/test.d/*.sh; do
  echo "== $(basename "$stage")"
  start=$(date +%s)
  sh "$stage"
  echo "== $(basename "$stage") passed in $(( $(date +%s) - start )) s"
done
