# The R package compareCurves as a user gets it: the source tarball of
# tools/build-r-package.sh, installed with R CMD INSTALL into a fresh library
# (the package compiles its libraries with R's toolchain). Then:
#   - every compile command of a library source carries the project's flags
#     (compareCurves/src/common/flags.mk) after R's, and so does the CMake
#     build of each library of compareCurves/src/common/libraries.mk;
#   - the installed libraries keep the export and import contract of the
#     manifest, hold no fused multiply-add, and loading them leaves the
#     process's floating-point control as it was;
#   - check_bits() and the testthat tests run against that installation;
#   - the package folder of a copy of the repository installs as it is
#     (R CMD INSTALL compareCurves) and loads with devtools::load_all(),
#     and check_bits() passes in both; an install whose link flags hold
#     -ffast-math is refused, saying why;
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
junk=$(tar tzf "$tarball" | grep -E '\.(o|so|dll|dylib)$|/symbols\.rds$' || true)
[ -z "$junk" ] || { echo "FAIL: the tarball holds build output: $(echo $junk)"; exit 1; }

flag() { sed -n "s/^$1 *= *//p" compareCurves/src/common/flags.mk; }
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
libraries=$(tools/library-contract.sh --list)
for lib in $libraries; do
  has_flags "the CMake build of $lib" \
    "$(sed -n 's/^CXX_FLAGS = //p' "$out/cmake/CMakeFiles/${lib}_objects.dir/flags.make")"
done
echo "ok: $(printf '%s\n' "$sources" | wc -l) sources compiled with $wanted, as in the CMake build"

contract="$root/native/tests/contract"
installed=$(cd "$out/library/compareCurves/libs" && ls *.so | sed 's/\.so$//' | sort)
if [ "$installed" != "$(printf '%s\n' $libraries | sort)" ]; then
  echo "FAIL: the package installed [$(echo $installed)], the manifest lists [$(echo $libraries)]"
  exit 1
fi
for name in $installed; do
  lib="$out/library/compareCurves/libs/$name.so"
  sh "$contract/check_library.sh" "$lib" "$(tools/library-contract.sh "$name" EXPORTS)" \
    "$(tools/library-contract.sh "$name" IMPORTS)" ""
  sh "$contract/check_no_fma.sh" objdump "$lib"
done
c++ -std=c++17 -O2 "$contract/float_mode_on_load.cpp" -o "$out/float_mode_on_load" -ldl
"$out/float_mode_on_load" "$out"/library/compareCurves/libs/*.so

# check_bits() with R's own view of the mode: a subnormal result is not
# flushed to zero in the R process that loaded the libraries.
bits() {
  R_LIBS="$1" Rscript -e "
    $2
    if (!(.Machine\$double.xmin / 2 > 0)) stop('subnormal results are flushed to zero')
    res <- check_bits()
    print(res)
    if (!res\$ok) quit(status = 1)"
}
bits "$out/library" 'library(compareCurves)'

# The package folder by itself, in copies of the repository's files (no
# build output): loaded with devtools::load_all(), and installed as it is.
copy() {
  mkdir -p "$out/$1"
  git ls-files -z --cached --others --exclude-standard compareCurves |
    xargs -0 cp --parents -t "$out/$1"
}
copy load-all
bits "" "suppressMessages(devtools::load_all('$out/load-all/compareCurves', quiet = TRUE))"
copy folder
mkdir -p "$out/folder-library"
R CMD INSTALL -l "$out/folder-library" "$out/folder/compareCurves" >"$out/folder-install.log" 2>&1 || {
  cat "$out/folder-install.log"
  exit 1
}
bits "$out/folder-library" 'library(compareCurves)'
echo "ok: check_bits() passes after devtools::load_all() and R CMD INSTALL of the package folder"

# A link with fast math (here from the user's ~/.R/Makevars) is refused.
printf 'LDFLAGS += -ffast-math\n' >"$out/fast-math.mk"
mkdir -p "$out/refused-library"
if R_MAKEVARS_USER="$out/fast-math.mk" R CMD INSTALL -l "$out/refused-library" \
     "$out/folder/compareCurves" >"$out/fast-math-install.log" 2>&1; then
  echo "FAIL: an install with LDFLAGS += -ffast-math was accepted"
  exit 1
fi
grep -q 'the link flags hold -ffast-math' "$out/fast-math-install.log" || {
  cat "$out/fast-math-install.log"
  echo "FAIL: the refused install does not say why"
  exit 1
}
echo "ok: an install whose link flags hold -ffast-math is refused"

# The whole set of conformance cases is replayed too, from the repository.
export COMPARECURVES_CONFORMANCE="$root/native/tests/conformance/cases.txt"
# The tests that plot draw on devices of their own, which they close: R's
# default device would leave an Rplots.pdf among them.
stray=compareCurves/tests/testthat/Rplots.pdf
rm -f "$stray"
NOT_CRAN=true R_LIBS="$out/library" Rscript -e '
  library(testthat)
  library(compareCurves)
  test_dir("compareCurves/tests/testthat", package = "compareCurves",
           load_package = "installed", reporter = "summary", stop_on_failure = TRUE)'
[ ! -e "$stray" ] || { echo "FAIL: a test drew on the default device ($stray)"; exit 1; }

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
[ ! -e compareCurves.Rcheck/tests/testthat/Rplots.pdf ] || {
  echo "FAIL: a test drew on the default device in R CMD check (tests/testthat/Rplots.pdf)"
  exit 1
}
