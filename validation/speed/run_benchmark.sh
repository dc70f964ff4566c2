#!/bin/sh
# Runs the speed benchmarks and writes their tables to
# validation/speed/results.md and into docs/performance-r.md (after its
# marker line):
#   - peers: validation/speed/benchmark_test.R twice, with the reference BLAS
#     and with OpenBLAS (Debian's libopenblas0-pthread, one thread): the
#     test's pieces beside sm.ancova and T.L2;
#   - scaling: validation/speed/benchmark_scaling.R once, with OpenBLAS: the
#     ladder of sizes, the functions on a test's result after it, and a
#     future multisession plan against the sequential one (the one part that
#     uses more than one core).
# OpenBLAS is switched for its runs only: R's start-up script puts
# R_LD_LIBRARY_PATH ahead of the system folders, so naming OpenBLAS's folder
# there loads its libblas.so.3 and liblapack.so.3 in place of the ones the
# alternatives system selects. Each table says which commit was measured.
# Usage, from the root of the repository:
#   validation/speed/run_benchmark.sh [LIB]
# (LIB: the R library with compareCurves installed, default build/R-library).
# Environment: PARTS="peers scaling" (the default) or either alone, which
# then keeps the other's tables from the last results.md; SCALING_ARGS, e.g.
# "--largest=20000 --workers=3", passed on to benchmark_scaling.R.
set -eu
lib=${1:-build/R-library}
parts=${PARTS:-peers scaling}
out=validation/speed/results.md
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
reference="/usr/lib/$arch/blas:/usr/lib/$arch/lapack:/usr/lib/R/lib:/usr/lib/$arch"
openblas="/usr/lib/$arch/openblas-pthread:/usr/lib/R/lib:/usr/lib/$arch"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export OPENBLAS_NUM_THREADS=1

# The section of the last results.md under heading $1, for a part not rerun.
previous() {
  [ -f "$out" ] && awk -v h="## $1" '$0 == h { on = 1; next } /^## / { on = 0 } on' "$out" |
    sed '1{/^$/d}'
}
case " $parts " in
  *" peers "*)
    R_LD_LIBRARY_PATH="$reference" R_LIBS="$lib" \
      Rscript validation/speed/benchmark_test.R --out="$tmp/reference.md"
    R_LD_LIBRARY_PATH="$openblas" R_LIBS="$lib" \
      Rscript validation/speed/benchmark_test.R --out="$tmp/openblas.md" ;;
  *) previous "Reference BLAS" > "$tmp/reference.md"; previous "OpenBLAS" > "$tmp/openblas.md" ;;
esac
case " $parts " in
  *" scaling "*)
    # shellcheck disable=SC2086
    R_LD_LIBRARY_PATH="$openblas" R_LIBS="$lib" \
      Rscript validation/speed/benchmark_scaling.R --out="$tmp/scaling.md" ${SCALING_ARGS:-} ;;
  *) previous "Sizes, the functions after the test, multisession" > "$tmp/scaling.md" ;;
esac
{
  echo "# Speed of the multiscale test beside sm.ancova and T.L2"
  echo
  echo "Made by validation/speed/run_benchmark.sh on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')), one core used (but for the multisession run)."
  echo "Times in seconds (medians of repeated runs); see docs/performance-r.md for what each column measures."
  echo
  echo "## Reference BLAS"
  echo
  cat "$tmp/reference.md"
  echo
  echo "## OpenBLAS"
  echo
  cat "$tmp/openblas.md"
  echo
  echo "## Sizes, the functions after the test, multisession"
  echo
  cat "$tmp/scaling.md"
} > "$out"
echo "wrote $out"

# The docs carry the same tables, after their marker line.
doc=docs/performance-r.md
if grep -q '^<!-- results' "$doc"; then
  { sed -n '1,/^<!-- results/p' "$doc"; echo; tail -n +3 "$out" | sed 's/^## /### /'; } > "$tmp/doc.md"
  cp "$tmp/doc.md" "$doc"
  echo "updated $doc"
fi
