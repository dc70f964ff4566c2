#!/bin/sh
# library-contract.sh NAME EXPORTS|IMPORTS|SOURCES
# library-contract.sh --list
# library-contract.sh --get VARIABLE
# Prints, comma-separated, the routines the library NAME must export or may
# import, or its sources, as compareCurves/src/common/libraries.mk lists them (the
# manifest the CMake build and the R package's makefiles read), so that
# checks of libraries built otherwise hold them to the same contract. With
# --list, the libraries' names, one a line; with --get, the value of any
# variable of the manifest as it is written. Fails for a name the manifest
# does not list.
set -eu
cd "$(dirname "$0")/.."
manifest=compareCurves/src/common/libraries.mk
# make_variable NAME: the value of NAME = ... in the manifest, continuation
# lines joined; fails when the manifest does not set it.
make_variable() {
  awk -v name="$1" '
    { line = line $0 }
    /\\$/ { sub(/\\$/, " ", line); next }
    { if (line ~ "^" name " *=") { sub(/^[^=]*= */, "", line); print line; found = 1; exit }
      line = "" }
    END { exit !found }' "$manifest"
}
if [ "$1" = --get ]; then
  make_variable "$2" || { echo "$manifest does not set $2" >&2; exit 1; }
  exit 0
fi
if [ "$1" = --list ]; then
  make_variable LIBRARIES | tr -s ' \t' '\n' | sed '/^$/d'
  exit 0
fi
make_variable LIBRARIES | tr -s ' \t' '\n' | grep -qx "$1" ||
  { echo "$1 is not a library of $manifest" >&2; exit 1; }
make_variable "$1_$2" | tr -s ' \t' '\n' | sed '/^$/d' | paste -sd, -
