#!/bin/sh
# Writes the built vignettes into compareCurves/inst/doc, so that the package
# folder installs with them (R CMD INSTALL of a folder builds no vignette; it
# installs and indexes what inst/doc holds, as the tarball does). They are
# taken from the source tarball that R CMD build makes (knitr, rmarkdown and
# pandoc: tools/deps/r-test.txt), so inst/doc holds exactly what the tarball
# ships. With --check nothing is written: it fails when inst/doc differs
# from a fresh build, and says to run this script.
# Usage: tools/build-vignettes.sh [--check]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$(tools/build-r-package.sh "$work" 2>"$work/build.log") || {
  cat "$work/build.log" >&2
  exit 1
}
tar xzf "$tarball" -C "$work" compareCurves/inst/doc
if [ "${1:-}" = --check ]; then
  if ! diff -r "$work/compareCurves/inst/doc" compareCurves/inst/doc >"$work/diff" 2>&1; then
    head -40 "$work/diff"
    echo "FAIL: compareCurves/inst/doc is not what R CMD build makes of the vignettes now;"
    echo "rewrite it with tools/build-vignettes.sh"
    exit 1
  fi
  echo "ok: compareCurves/inst/doc holds the vignettes as R CMD build makes them"
else
  rm -rf compareCurves/inst/doc
  cp -R "$work/compareCurves/inst/doc" compareCurves/inst/doc
  echo "wrote compareCurves/inst/doc: $(cd compareCurves/inst/doc && echo *)"
fi
