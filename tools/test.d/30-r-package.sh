# The R package compareCurves: installed with the libraries of the CMake build
# into a private library, its testthat tests run against that installation,
# then R CMD check on the built source package (no manual, no network),
# failing on any WARNING or ERROR.
set -eu
root=$(pwd)
rlib="$root/build/R-library"
rm -rf "$rlib" build/R-check
tools/install-r-package.sh "$rlib"

# the shared conformance cases, when present, are replayed by the tests
export COMPARECURVES_CONFORMANCE="$root/Functions/tests/conformance/cases.txt"
R_LIBS="$rlib" Rscript -e '
  library(testthat)
  library(compareCurves)
  test_dir("compareCurves/tests/testthat", package = "compareCurves",
           load_package = "installed", reporter = "summary", stop_on_failure = TRUE)'

mkdir -p build/R-check
cd build/R-check
# Building the vignette and checking install the source package without the
# libraries; both find them in the CMake build folder.
COMPARECURVES_LIBDIR="$root/build" R CMD build --no-manual "$root/compareCurves"
COMPARECURVES_LIBDIR="$root/build" \
_R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
_R_CHECK_CRAN_INCOMING_=false \
_R_CHECK_CRAN_INCOMING_REMOTE_=false \
  R CMD check --no-manual compareCurves_*.tar.gz
status=$(grep '^Status:' compareCurves.Rcheck/00check.log)
echo "R CMD check: $status"
case "$status" in
  *WARNING*|*ERROR*) exit 1 ;;
esac
