#!/bin/sh
# The demo: installs what is missing, builds the libraries, installs the R
# package compareCurves into build/R-library, and runs the multiscale test on
# simulated data (three groups, one with a local bump). Prints the pairwise
# decisions and writes the plot to build/demo.png.
set -eu
cd "$(dirname "$0")/.."
mkdir -p build
echo "setting up: Debian packages, the libraries and the R package (log: build/install-r-package.log)"
tools/install-r-package.sh "$(pwd)/build/R-library" >build/install-r-package.log 2>&1 || {
  cat build/install-r-package.log
  exit 1
}
R_LIBS="$(pwd)/build/R-library" Rscript compareCurves/demo/three_groups.R build/demo.png
