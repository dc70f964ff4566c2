#!/bin/sh
# library-contract.sh NAME EXPORTS|IMPORTS
# Prints, comma-separated, the routines the library NAME must export or may
# import, as its add_deliverable() call in CMakeLists.txt lists them, so that
# checks of libraries built otherwise (the R package's makefiles) hold them
# to the same contract.
set -eu
cd "$(dirname "$0")/.."
awk -v name="$1" -v field="$2" '
  $0 ~ "add_deliverable\\(" name "([[:space:]]|$)" { on = 1 }
  on {
    for (i = 1; i <= NF; i++) {
      token = $i
      sub(/\)$/, "", token)
      if (token == "SOURCES" || token == "EXPORTS" || token == "IMPORTS") part = token
      else if (part == field && token != "") list = list (list == "" ? "" : ",") token
    }
    if ($0 ~ /\)/) { found = 1; exit }
  }
  END { if (!found) exit 1; print list }' CMakeLists.txt
