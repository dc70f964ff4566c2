#!/bin/sh
# check_no_fma.sh OBJDUMP LIBRARY
# Disassembles LIBRARY with OBJDUMP (one that knows the library's
# architecture) and fails on any fused multiply-add or multiply-subtract:
# aarch64 fmadd, fmsub, fnmadd, fnmsub and the vector fmla, fmls (also
# SVE's fmad, fmsb, fnmla, ...), x86-64 vfmadd..., vfmsub..., vfnmadd...,
# vfnmsub..., vfmaddsub..., vfmsubadd... (FMA3 and FMA4). A fused operation
# rounds once where the arithmetic rounds twice, so its bits differ.
# Also fails when the disassembly shows no instruction at all, so that an
# unreadable file does not pass.
set -u
objdump=$1 lib=$2
listing=$("$objdump" -d --no-show-raw-insn "$lib" 2>&1) || {
  echo "FAIL: $lib: $objdump cannot disassemble it"; printf '%s\n' "$listing" | head -3; exit 1; }
instructions=$(printf '%s\n' "$listing" | grep -cE '^[[:space:]]*[0-9a-f]+:[[:space:]]')
if [ "$instructions" -lt 10 ]; then
  echo "FAIL: $lib: no code found in the disassembly"
  exit 1
fi
fused='(fn?madd|fn?msub|fn?mla|fn?mls|fn?mad|fn?msb|vfn?madd|vfn?msub|vfmaddsub|vfmsubadd)[a-z0-9.]*'
hits=$(printf '%s\n' "$listing" | grep -E "^[[:space:]]*[0-9a-f]+:[[:space:]]+$fused([[:space:]]|$)")
if [ -n "$hits" ]; then
  echo "FAIL: $lib: $(printf '%s\n' "$hits" | wc -l) fused multiply-add instructions, e.g."
  printf '%s\n' "$hits" | head -5
  exit 1
fi
echo "ok: $(basename "$lib"): $instructions instructions, none fused"
