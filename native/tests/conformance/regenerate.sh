#!/bin/sh
# regenerate.sh BUILD_DIR
# Generates the conformance inputs again, records this build's results in
# BUILD_DIR/conformance-cases.txt and compares that file with the committed
# cases.txt. Run it on a Linux x86-64 build. Any difference is a finding to
# explain (a changed result, or a changed generator), never a new baseline
# to commit as it is.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
out="$build/conformance-cases.txt"
"$build/native/tests/conformance/make_cases" |
  "$build/native/tests/conformance/conformance" --record "$build" - > "$out"
if diff -q "$here/cases.txt" "$out" >/dev/null; then
  echo "ok: $out is identical to the committed cases ($(grep -vc '^#' "$out") cases)"
else
  echo "FAIL: $out differs from the committed cases:"
  diff "$here/cases.txt" "$out" | head -20
  exit 1
fi
