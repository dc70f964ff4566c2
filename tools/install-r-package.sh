#!/bin/sh
# Installs the R package compareCurves from this clone, the way R installs a
# package folder: R CMD INSTALL of compareCurves/, which compiles the
# libraries with R's own toolchain. Needs R and a C++17 compiler, nothing
# else (no CMake; no knitr: the vignettes come built, from inst/doc). The
# folder is installed from a fresh copy without the objects an earlier build
# in place left (see .Rbuildignore), so that an install after a change never
# reuses an old object. Into the R library LIB when given, else R's default
# library.
# Usage: tools/install-r-package.sh [LIB]
set -eu
cd "$(dirname "$0")/.."
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -R compareCurves "$copy/"
find "$copy/compareCurves/src" \( -name '*.o' -o -name '*.so' -o -name '*.dll' -o -name '*.dylib' \
  -o -name symbols.rds \) -exec rm -f {} +
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  R CMD INSTALL -l "$1" "$copy/compareCurves"
else
  R CMD INSTALL "$copy/compareCurves"
fi
