#!/bin/sh
# Builds the three libraries in build/ and runs the demo.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
build/m_ll_demo
