#!/bin/sh
# Runs every test: installs what is missing, then each stage of tools/test.d
# in the order of its number (the C++ build and tests first). Stops at the
# first stage that fails.
# Usage: tools/test.sh                        every stage, after the install
#        tools/test.sh [--no-install] STAGE...  only these stages, in the
#                                               order given
#        tools/test.sh --list                   the stages
# --no-install skips tools/install-deps.sh (for a machine that has it all).
# A STAGE is a stage's number or name: 30, 30-r-package or 30-r-package.sh.
set -eu
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."

usage() {
  sed -n '/^# Usage:/,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p;}' "$self"
}

# stage_file SELECTOR: the one stage it names, or a message and status 2.
stage_file() {
  for candidate in "tools/test.d/$1" "tools/test.d/$1.sh" tools/test.d/"$1"-*.sh; do
    [ -f "$candidate" ] || continue
    [ -z "${found:-}" ] || [ "$found" = "$candidate" ] ||
      { echo "stage '$1' names more than one: $found $candidate" >&2; return 2; }
    found=$candidate
  done
  [ -n "${found:-}" ] || { echo "no stage '$1' in tools/test.d (tools/test.sh --list)" >&2; return 2; }
  echo "$found"
}

install=yes
stages=""
for arg in "$@"; do
  case "$arg" in
    --no-install) install=no ;;
    --list) for s in tools/test.d/*.sh; do basename "$s" .sh; done; exit 0 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "unknown option: $arg" >&2; usage >&2; exit 2 ;;
    *) found=""; stages="$stages $(stage_file "$arg")" || exit 2 ;;
  esac
done
[ -n "$stages" ] || stages=$(echo tools/test.d/*.sh)

[ "$install" = no ] || tools/install-deps.sh
passed=0
for stage in $stages; do
  echo "== $(basename "$stage")"
  start=$(date +%s)
  if ! sh "$stage"; then
    echo "== $(basename "$stage") FAILED after $(( $(date +%s) - start )) s"
    echo "stages: $passed passed, 1 failed"
    exit 1
  fi
  echo "== $(basename "$stage") passed in $(( $(date +%s) - start )) s"
  passed=$((passed + 1))
done
echo "stages: $passed passed, 0 failed"
