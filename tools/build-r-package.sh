#!/bin/sh
# Builds the source package compareCurves_VERSION.tar.gz from a clone. The
# package's folder is copied to a staging folder with, in src/, the sources
# of the libraries (Functions/common/ and every folder Functions/NAME/ that
# holds NAME.cpp: one library each) and, in inst/conformance/, an evenly
# spaced subset of the conformance cases of the entry routines (at most 100
# each, for check_bits()); R CMD build then makes the tarball. Needs R only.
# The tarball installs with R CMD INSTALL, install.packages(..., repos = NULL,
# type = "source") or remotes::install_local(), compiling the libraries with
# R's own toolchain.
# Usage: tools/build-r-package.sh [OUTDIR]   (default build/; prints the
# tarball's path)
set -eu
cd "$(dirname "$0")/.."
out=${1:-build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/compareCurves"
cp -R compareCurves "$pkg"

cp -R Functions/common "$pkg/src/common"
libraries=""
for dir in Functions/*/; do
  name=$(basename "$dir")
  if [ -f "$dir$name.cpp" ]; then
    cp -R "$dir" "$pkg/src/$name"
    libraries="$libraries $name"
  fi
done
[ -n "$libraries" ] || { echo "no library sources under Functions/" >&2; exit 1; }

mkdir -p "$pkg/inst/conformance"
cases=Functions/tests/conformance/cases.txt
awk -v per=100 '
  BEGIN { entry["multiscale_stat"]; entry["cov_matrix"]; entry["peak_draw"]
          entry["resample_stat"]; entry["fit_inflation"] }
  NR == FNR { if ($1 in entry) total[$1]++; next }
  FNR == 1 {
    print "# A subset of the conformance cases of the entry routines (every k-th,"
    print "# at most " per " per routine); line format: see check_bits()."
  }
  $1 in entry {
    step = int((total[$1] + per - 1) / per)
    if (seen[$1]++ % step == 0) print
  }' "$cases" "$cases" >"$pkg/inst/conformance/cases.txt"

echo "libraries:$libraries; $(grep -vc '^#' "$pkg/inst/conformance/cases.txt") conformance cases" >&2
version=$(sed -n 's/^Version: *//p' compareCurves/DESCRIPTION)
(cd "$stage" && R CMD build compareCurves >&2)
mv "$stage/compareCurves_$version.tar.gz" "$out/"
echo "$out/compareCurves_$version.tar.gz"
