# The README's example as a user reads it: the package folder installed into
# a library of its own, then tools/readme-example.R --check, which runs the
# example of compareCurves/demo/three_groups.R and fails when the README's
# code and printed block, or its figure docs/three_groups.png, differ from
# what the code gives now (rewrite both with Rscript tools/readme-example.R).
# The stage also shows that the check fails on a stale block: a copy of the
# README with one printed number changed must be refused.
set -eu
root=$(pwd)
out="$root/build/readme"
rm -rf "$out"
mkdir -p "$out/library"
tools/install-r-package.sh "$out/library" >"$out/install.log" 2>&1 || {
  cat "$out/install.log"
  exit 1
}
R_LIBS="$out/library" Rscript tools/readme-example.R --check

# a stale block: the critical value's first printed digit changed, in a copy
mkdir -p "$out/stale/docs" "$out/stale/compareCurves/demo"
cp compareCurves/demo/three_groups.R "$out/stale/compareCurves/demo/"
cp docs/three_groups.png "$out/stale/docs/"
awk '/[Cc]ritical value [0-9]/ && !done { sub(/ritical value [0-9]/, "ritical value X"); done = 1 } { print }' \
  README.md >"$out/stale/README.md"
if cmp -s README.md "$out/stale/README.md"; then
  echo "FAIL: the README holds no critical value line to make stale"
  exit 1
fi
if (cd "$out/stale" && R_LIBS="$out/library" Rscript "$root/tools/readme-example.R" --check \
      >"$out/stale.log" 2>&1); then
  echo "FAIL: a README with a changed critical value passed the check"
  exit 1
fi
grep -q "FAIL: the README's example block differs" "$out/stale.log" || {
  cat "$out/stale.log"
  echo "FAIL: the stale README was refused for another reason"
  exit 1
}
echo "ok: a README with a stale printed block is refused"
