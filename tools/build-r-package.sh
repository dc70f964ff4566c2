#!/bin/sh
# Builds the source package compareCurves_VERSION.tar.gz from a clone with
# R CMD build: the package folder holds everything, the libraries' sources
# in src/ and the conformance cases of check_bits() in inst/conformance/.
# Needs R with knitr, rmarkdown and pandoc, which build the vignette
# (tools/deps/r-test.txt; tools/install-r-package.sh installs the folder
# without them). The tarball installs with R CMD INSTALL,
# install.packages(..., repos = NULL, type = "source") or
# remotes::install_local(), compiling the libraries with R's own toolchain;
# the folder compareCurves/ installs as it is too (R CMD INSTALL compareCurves).
# Usage: tools/build-r-package.sh [OUTDIR]   (default build/; prints the
# tarball's path)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tools/conformance-subset.sh --check >&2
version=$(sed -n 's/^Version: *//p' compareCurves/DESCRIPTION)
(cd "$out" && R CMD build "$root/compareCurves" >&2)
echo "$out/compareCurves_$version.tar.gz"
