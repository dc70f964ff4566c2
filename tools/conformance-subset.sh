#!/bin/sh
# The conformance cases the R package ships for check_bits()
# (compareCurves/inst/conformance/cases.txt): of every routine that
# CHECK_BITS_ROUTINES in compareCurves/src/common/libraries.mk names, an evenly
# spaced subset (every k-th case, at most 100) of the full set,
# native/tests/conformance/cases.txt.
# Usage: tools/conformance-subset.sh           prints the subset
#        tools/conformance-subset.sh --write   writes it into the package
#        tools/conformance-subset.sh --check   fails unless the package's
#                                              file is what the full set gives
set -eu
cd "$(dirname "$0")/.."
full=native/tests/conformance/cases.txt
shipped=compareCurves/inst/conformance/cases.txt
routines=$(tools/library-contract.sh --get CHECK_BITS_ROUTINES | tr -s ' \t' ' ')
[ -n "$routines" ] || { echo "compareCurves/src/common/libraries.mk names no CHECK_BITS_ROUTINES" >&2; exit 1; }

subset() {
  awk -v per=100 -v routines="$routines" '
    BEGIN { n = split(routines, r, " "); for (i = 1; i <= n; i++) entry[r[i]] }
    NR == FNR { if ($1 in entry) total[$1]++; next }
    FNR == 1 {
      print "# A subset of the conformance cases of the entry routines (every k-th,"
      print "# at most " per " per routine) made from " FILENAME
      print "# by tools/conformance-subset.sh; line format: see check_bits()."
    }
    $1 in entry {
      step = int((total[$1] + per - 1) / per)
      if (seen[$1]++ % step == 0) print
    }
    END { for (name in entry) if (!total[name]) { print "no conformance case of " name > "/dev/stderr"; exit 1 } }
  ' "$full" "$full"
}

case "${1:-}" in
  "") subset ;;
  --write) mkdir -p "$(dirname "$shipped")"; subset >"$shipped.new"; mv "$shipped.new" "$shipped" ;;
  --check)
    expected=$(mktemp)
    trap 'rm -f "$expected"' EXIT
    subset >"$expected"
    if cmp -s "$expected" "$shipped"; then
      echo "ok: $shipped is the subset of $full for: $routines ($(grep -vc '^#' "$shipped") cases)"
    else
      echo "FAIL: $shipped is not the subset of $full for: $routines; run tools/conformance-subset.sh --write"
      diff "$shipped" "$expected" | head -5
      exit 1
    fi ;;
  *) echo "usage: tools/conformance-subset.sh [--write|--check]" >&2; exit 2 ;;
esac
