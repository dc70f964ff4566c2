#!/bin/sh
# Builds the three libraries and the tests from scratch in build/ and runs
# every test. Usage: tools/test.sh
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
