#!/bin/sh
# Installs the R package compareCurves with its libraries inside it.
# Installs missing Debian packages, builds the libraries with the CMake build
# in build/ (the one recipe, with its floating-point flags), copies the
# package to a staging folder with the built libraries in inst/native/, and
# installs that with R CMD INSTALL: into LIB when given, else into R's
# default library.
# Usage: tools/install-r-package.sh [LIB]
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 4 --target curve_contrast gauss_field peak_draw resample_stat

ext=$(Rscript -e 'cat(.Platform$dynlib.ext)')
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -R compareCurves "$stage/"
mkdir -p "$stage/compareCurves/inst/native"
for lib in curve_contrast gauss_field peak_draw resample_stat; do
  cp "build/$lib$ext" "$stage/compareCurves/inst/native/"
done

if [ $# -ge 1 ]; then
  mkdir -p "$1"
  R CMD INSTALL -l "$1" "$stage/compareCurves"
else
  R CMD INSTALL "$stage/compareCurves"
fi
