# The R package compareCurves as a user gets it: the source tarball of
# tools/build-r-package.sh, installed with R CMD INSTALL into a fresh library
# (the package compiles its libraries with R's toolchain). Then:
#   - every compile command of a library source carries the project's flags
#     (Functions/common/flags.mk) after R's, and so does the CMake build;
#   - the installed libraries keep the export and import contract of
#     CMakeLists.txt and hold no fused multiply-add;
#   - check_bits() and the testthat tests run against that installation;
#   - R CMD check --as-cran on the tarball, failing on any WARNING or ERROR.
# No COMPARECURVES_LIBDIR: the package uses its own libraries. Without a
# network, R CMD check is told not to ask one (CRAN's index, the clock);
# the PDF manual uses Times instead of Inconsolata, whose LaTeX package
# (texlive-fonts-extra, 1.4 GB) is not installed.
set -eu
root=$(pwd)
out="$root/build/r-package"
rm -rf "$out"
mkdir -p "$out/library" "$out/check"
unset COMPARECURVES_LIBDIR

tarball=$(tools/build-r-package.sh "$out")
R CMD INSTALL -l "$out/library" "$tarball" >"$out/install.log" 2>&1 || {
  cat "$out/install.log"
  exit 1
}
echo "installed $(basename "$tarball") into $out/library"

flag() { sed -n "s/^$1 *= *//p" Functions/common/flags.mk; }
wanted="$(flag FP_FLAGS) $(flag FP_FLAGS_X86_64) $(flag LIBRARY_FLAGS)"
[ "$(uname -m)" = x86_64 ] || wanted="$(flag FP_FLAGS) $(flag LIBRARY_FLAGS)"
compiles=$(grep -E ' -c [a-z_]+/[a-z_]+\.cpp ' "$out/install.log" || true)
sources=$(printf '%s\n' "$compiles" | sed -n 's/.* -c \([^ ]*\.cpp\) .*/\1/p' | sort)
expected=$(tar tzf "$tarball" | sed -n 's|^compareCurves/src/\([a-z_]*/[a-z_]*\.cpp\)$|\1|p' | sort)
if [ -z "$sources" ] || [ "$sources" != "$expected" ]; then
  echo "FAIL: the install compiled [$(echo $sources)], the tarball holds [$(echo $expected)]"
  exit 1
fi
# every flag of the file, on every compile command of the package's build
# and in the CMake build's flags for the libraries' objects
has_flags() {
  for f in $wanted; do
    case " $2 " in *" $f "*) ;; *) echo "FAIL: $1 lacks $f: $2"; return 1 ;; esac
  done
}
rflags=$(R CMD config CXX17FLAGS)
printf '%s\n' "$compiles" | while read -r line; do
  has_flags "the package's build" "$line"
  case "$line" in
    *"$rflags"*"$(flag FP_FLAGS)"*) ;;
    *) echo "FAIL: the project's flags do not come after R's ($rflags): $line"; exit 1 ;;
  esac
done
cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
for lib in curve_contrast gauss_field peak_draw; do
  has_flags "the CMake build of $lib" \
    "$(sed -n 's/^CXX_FLAGS = //p' "$out/cmake/CMakeFiles/${lib}_objects.dir/flags.make")"
done
echo "ok: $(printf '%s\n' "$sources" | wc -l) sources compiled with $wanted, as in the CMake build"

contract="$root/Functions/tests/contract"
for lib in "$out"/library/compareCurves/libs/*.so; do
  name=$(basename "$lib" .so)
  exports=$(tools/library-contract.sh "$name" EXPORTS) ||
    { echo "FAIL: $name is not a library of CMakeLists.txt"; exit 1; }
  sh "$contract/check_library.sh" "$lib" "$exports" "$(tools/library-contract.sh "$name" IMPORTS)" ""
  sh "$contract/check_no_fma.sh" objdump "$lib"
done

R_LIBS="$out/library" Rscript -e '
  library(compareCurves)
  res <- check_bits()
  print(res)
  if (!res$ok) quit(status = 1)'

# The whole set of conformance cases is replayed too, from the repository.
export COMPARECURVES_CONFORMANCE="$root/Functions/tests/conformance/cases.txt"
NOT_CRAN=true R_LIBS="$out/library" Rscript -e '
  library(testthat)
  library(compareCurves)
  test_dir("compareCurves/tests/testthat", package = "compareCurves",
           load_package = "installed", reporter = "summary", stop_on_failure = TRUE)'

cd "$out/check"
_R_CHECK_CRAN_INCOMING_REMOTE_=false \
_R_CHECK_SYSTEM_CLOCK_=false \
R_RD4PDF=times,hyper \
  R CMD check --as-cran "$tarball" >check.out 2>&1 || true
grep -E '^\* checking .*(NOTE|WARNING|ERROR)$' check.out || true
status=$(grep '^Status:' compareCurves.Rcheck/00check.log || echo "Status: no status (check stopped)")
echo "R CMD check --as-cran: $status"
case "$status" in
  *WARNING*|*ERROR*|*"no status"*) cat check.out; exit 1 ;;
esac
