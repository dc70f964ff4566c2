#!/bin/sh
# Installs the R package compareCurves from this clone, the way a user
# installs a source package: builds the tarball (tools/build-r-package.sh)
# and installs it with R CMD INSTALL, which compiles the libraries with R's
# own toolchain. Needs R and a C++17 compiler, nothing else: no CMake. Into
# the R library LIB when given, else R's default library.
# Usage: tools/install-r-package.sh [LIB]
set -eu
cd "$(dirname "$0")/.."
mkdir -p build
tarball=$(tools/build-r-package.sh build)
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  R CMD INSTALL -l "$1" "$tarball"
else
  R CMD INSTALL "$tarball"
fi
