# The libraries cross-built for Windows x64, aarch64 (GCC and Clang) and
# macOS (arm64, x86-64): export, import and no-fused-multiply-add checks, and
# the conformance cases under wine and qemu. Then the same for the R
# package's own makefile rules (src/Makevars.win with mingw-w64, src/Makevars
# with Clang and lld for macOS), reusing the wine prefix of the first.
set -eu
tools/cross-check.sh build-cross
WINE_PREFIX="$(pwd)/build-cross/windows-x64/wine-prefix" tools/r-package-cross-check.sh build-r-cross
