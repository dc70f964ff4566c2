#!/bin/sh
# The demo: installs the R package compareCurves from this clone into
# build/R-library (tools/install-r-package.sh: R CMD INSTALL of the package
# folder, compiled by R's own toolchain) and runs the multiscale test on simulated data
# (three groups, one with a local bump). Prints the pairwise decisions and
# writes the plot to build/demo.png.
# Needs R (>= 4.0) with a C++17 compiler and make. When they are missing, a
# Debian machine gets them from apt (tools/deps/demo.txt, nothing else:
# tools/test.d/35-demo-fresh-root.sh runs this script in a fresh Debian root
# to show that it is enough); elsewhere the script says what to install (see
# docs/installing.md).
set -eu
cd "$(dirname "$0")/.."

have_tools() {
  command -v R >/dev/null 2>&1 && command -v Rscript >/dev/null 2>&1 || return 1
  cxx=$(R CMD config CXX17 2>/dev/null | awk '{print $1}')
  [ -n "$cxx" ] && command -v "$cxx" >/dev/null 2>&1 && command -v make >/dev/null 2>&1
}
if ! have_tools; then
  if command -v apt-get >/dev/null 2>&1; then
    tools/install-deps.sh tools/deps/demo.txt
  fi
  if ! have_tools; then
    echo "The demo needs R (>= 4.0), a C++17 compiler and make: install R, and its" >&2
    echo "development tools (Debian: r-base-core r-base-dev; Windows: Rtools;" >&2
    echo "macOS: the Xcode command line tools, xcode-select --install), then run" >&2
    echo "tools/run.sh again. Details: docs/installing.md." >&2
    exit 1
  fi
fi

mkdir -p build
echo "installing the R package into build/R-library (log: build/install-r-package.log)"
tools/install-r-package.sh "$(pwd)/build/R-library" >build/install-r-package.log 2>&1 || {
  cat build/install-r-package.log
  exit 1
}
R_LIBS="$(pwd)/build/R-library" Rscript compareCurves/demo/three_groups.R build/demo.png
