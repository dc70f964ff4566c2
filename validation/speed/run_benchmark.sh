#!/bin/sh
# Runs validation/speed/benchmark_test.R twice, with the reference BLAS and
# with OpenBLAS (Debian's libopenblas0-pthread, one thread), and writes both
# tables to validation/speed/results.md. OpenBLAS is switched for the one run
# only: R's start-up script puts R_LD_LIBRARY_PATH ahead of the system
# folders, so naming OpenBLAS's folder there loads its libblas.so.3 and
# liblapack.so.3 in place of the ones the alternatives system selects.
# Usage, from the root of the repository: validation/speed/run_benchmark.sh [LIB]
# (LIB: the R library with compareCurves installed, default build/R-library)
set -eu
lib=${1:-build/R-library}
out=validation/speed/results.md
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
reference=/usr/lib/$arch/blas
openblas=/usr/lib/$arch/openblas-pthread
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export OPENBLAS_NUM_THREADS=1
R_LD_LIBRARY_PATH="$reference:/usr/lib/$arch/lapack:/usr/lib/R/lib:/usr/lib/$arch" \
  R_LIBS="$lib" Rscript validation/speed/benchmark_test.R --out="$tmp/reference.md"
R_LD_LIBRARY_PATH="$openblas:/usr/lib/R/lib:/usr/lib/$arch" \
  R_LIBS="$lib" Rscript validation/speed/benchmark_test.R --out="$tmp/openblas.md"
{
  echo "# Speed of the multiscale test beside sm.ancova and T.L2"
  echo
  echo "Made by validation/speed/run_benchmark.sh on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')), one core used."
  echo "Times in seconds (medians of repeated runs); see docs/performance-r.md for what each column measures."
  echo
  echo "## Reference BLAS"
  echo
  cat "$tmp/reference.md"
  echo
  echo "## OpenBLAS"
  echo
  cat "$tmp/openblas.md"
} > "$out"
echo "wrote $out"

# The docs carry the same tables, after their marker line.
doc=docs/performance-r.md
if grep -q '^<!-- results' "$doc"; then
  { sed -n '1,/^<!-- results/p' "$doc"; echo; tail -n +3 "$out" | sed 's/^## /### /'; } > "$tmp/doc.md"
  cp "$tmp/doc.md" "$doc"
  echo "updated $doc"
fi
