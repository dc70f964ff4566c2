# The libraries cross-built for Windows x64, aarch64 (GCC and Clang) and
# macOS (arm64, x86-64): export, import and no-fused-multiply-add checks, and
# the conformance cases under wine and qemu.
set -eu
tools/cross-check.sh build-cross
