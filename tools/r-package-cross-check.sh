#!/bin/sh
# The R package's own makefile rules, driven by hand with the cross
# compilers and R's variables set as R sets them on each platform:
#   windows-x64   src/Makevars.win with mingw-w64 on the UCRT (as Rtools):
#                 export and import tables, no fused multiply-add, and the
#                 conformance cases under wine, also with the caller in each
#                 other floating-point mode
#   macos-arm64   src/Makevars with Clang and lld for arm64-apple-macos11,
#   macos-x86_64  and x86_64-apple-macos10.13, linked as the CMake macOS
#                 check links: exports, imports, no fused multiply-add
#                 (nothing runs)
# Usage: tools/r-package-cross-check.sh [BUILD_ROOT]   (default
# build-r-cross, rebuilt from scratch). WINE_PREFIX names a wine prefix to
# reuse (tools/wine-run.sh makes it on first use; default BUILD_ROOT/wine).
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
root=${1:-build-r-cross}
rm -rf "$root"
mkdir -p "$root"
root=$(cd "$root" && pwd)
prefix=${WINE_PREFIX:-$root/wine}
contract=$(pwd)/native/tests/contract
stop_wine() { [ -d "$prefix" ] && WINEPREFIX="$prefix" timeout 60 wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

tarball=$(tools/build-r-package.sh "$root" 2>/dev/null)
tar xzf "$tarball" -C "$root"
failed=""

# sources NAME: a fresh copy of the package's src/ for one target.
sources() {
  rm -rf "$root/$1"
  cp -R "$root/compareCurves/src" "$root/$1"
}

echo "== windows-x64 (src/Makevars.win, mingw-w64, UCRT)"
sources windows-x64
# A DLL of no code of its own, built by the same rules (one more library
# given on make's command line, beside the manifest's): the import check
# allows what the tool chain's start-up code imports.
mkdir "$root/windows-x64/startup_only"
cp native/tests/contract/startup_only.cpp "$root/windows-x64/startup_only/"
libraries="$(tools/library-contract.sh --list | tr '\n' ' ')startup_only"
cd "$root/windows-x64"
cc=x86_64-w64-mingw32-gcc-win32
# The compiler driver's built-in rules with the UCRT in place of msvcrt.dll,
# as cmake/toolchains/mingw-w64.cmake makes them.
$cc -dumpspecs | sed 's/-lmsvcrt/-lucrt/g' >ucrt-driver-rules.txt
ucrt="-specs=$root/windows-x64/ucrt-driver-rules.txt -D_UCRT"
# R for Windows' own flags (etc/x64/Makeconf): -O2 -Wall, SSE2 arithmetic.
timeout 600 make -f Makevars.win \
  LIBRARIES="$libraries" startup_only_SOURCES=startup_only/startup_only.cpp \
  CC="$cc $ucrt" CXX="x86_64-w64-mingw32-g++-win32 -std=gnu++17 $ucrt" \
  CXXFLAGS="-O2 -Wall -mfpmath=sse -msse2 -mstackrealign" \
  ALL_CPPFLAGS="-DNDEBUG" ALL_CXXFLAGS='$(CXXFLAGS)' DLLFLAGS="-s -static-libgcc" LDFLAGS= \
  >build.log 2>&1 || { cat build.log; failed="$failed windows-x64"; }
for name in $("$repo/tools/library-contract.sh" --list); do
  dll=$name.dll
  [ -f "$dll" ] || { echo "FAIL: $dll not built"; failed="$failed windows-x64"; continue; }
  sh "$contract/check_dll.sh" x86_64-w64-mingw32-objdump "$dll" \
    "$("$repo/tools/library-contract.sh" "$name" EXPORTS 2>/dev/null || echo none)" \
    "$("$repo/tools/library-contract.sh" "$name" IMPORTS 2>/dev/null || echo none)" \
    ucrt startup_only.dll || failed="$failed windows-x64"
  sh "$contract/check_no_fma.sh" x86_64-w64-mingw32-objdump "$dll" || failed="$failed windows-x64"
done
cd - >/dev/null
x86_64-w64-mingw32-g++-win32 -std=c++17 -O2 -static $ucrt \
  native/tests/conformance/conformance.cpp -o "$root/windows-x64/conformance.exe"
# The recorded bits, then the same bits with the caller in each other
# floating-point mode.
for mode in "" --all-modes; do
  log="$root/windows-x64/conformance${mode}.log"
  if sh tools/wine-run.sh "$prefix" "$root/windows-x64/conformance.exe" $mode "$root/windows-x64" \
       native/tests/conformance/cases.txt >"$log" 2>&1; then
    echo "ok: conformance ${mode:+$mode }under wine: $(tail -1 "$log")"
  else
    tail -20 "$log"
    failed="$failed windows-x64"
  fi
done
stop_wine

lld=$(command -v ld64.lld || command -v ld64.lld-14 || echo /usr/lib/llvm-14/bin/ld64.lld)
for target in arm64-apple-macos11 x86_64-apple-macos10.13; do
  name=macos-${target%%-*}
  echo "== $name (src/Makevars, Clang and lld for $target)"
  sources "$name"
  cd "$root/$name"
  # R for macOS's own flags (etc/Makeconf of CRAN's builds); no SDK here, so
  # no C++ standard headers (the libraries use none) and the C library's
  # routines are bound when R loads the file.
  timeout 600 make -f Makevars \
    CC="clang --target=$target" CXX="clang++ --target=$target -std=gnu++17 -nostdinc++" \
    CXXFLAGS="-falign-functions=64 -Wall -g -O2" CXXPICFLAGS=-fPIC \
    ALL_CPPFLAGS="-DNDEBUG" ALL_CXXFLAGS='$(CXXPICFLAGS) $(CXXFLAGS)' \
    SHLIB_LDFLAGS="-dynamiclib -Wl,-headerpad_max_install_names -undefined dynamic_lookup -fuse-ld=$lld -mlinker-version=609 -nostdlib" \
    LDFLAGS= >build.log 2>&1 || { cat build.log; failed="$failed $name"; }
  for lib_name in $("$repo/tools/library-contract.sh" --list); do
    lib=$lib_name.so
    [ -f "$lib" ] || { echo "FAIL: $lib not built"; failed="$failed $name"; continue; }
    sh "$contract/check_macho.sh" llvm-nm "$lib" \
      "$("$repo/tools/library-contract.sh" "$lib_name" EXPORTS 2>/dev/null || echo none)" \
      "$("$repo/tools/library-contract.sh" "$lib_name" IMPORTS 2>/dev/null || echo none)" ||
      failed="$failed $name"
    sh "$contract/check_no_fma.sh" llvm-objdump "$lib" || failed="$failed $name"
  done
  cd - >/dev/null
done

if [ -n "$failed" ]; then
  echo "R package cross checks failed:$(printf '%s\n' $failed | sort -u | tr '\n' ' ')"
  exit 1
fi
echo "R package cross checks passed: windows-x64, macos-arm64, macos-x86_64"
