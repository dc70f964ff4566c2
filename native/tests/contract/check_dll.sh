#!/bin/sh
# check_dll.sh OBJDUMP DLL EXPORTS IMPORTS CRT STARTUP_DLL
#   OBJDUMP: a PE-aware objdump (x86_64-w64-mingw32-objdump);
#   EXPORTS, IMPORTS: comma-separated names; CRT: ucrt or msvcrt;
#   STARTUP_DLL: a DLL of no code of its own, linked like the libraries.
# Fails unless the Windows DLL
#   - exports exactly EXPORTS, by their plain names (no mangled name, no
#     registration routine, no data);
#   - imports from KERNEL32.dll and the chosen C runtime only: the UCRT's
#     api-ms-win-crt-*.dll for ucrt, msvcrt.dll for msvcrt. So no R.dll, no
#     libgcc, libstdc++ or winpthread DLL, and no mix of two C runtimes;
#   - imports no routine but IMPORTS and those that the tool chain's DLL
#     start-up code imports (the imports of STARTUP_DLL).
set -u
objdump=$1 dll=$2 exports=$3 allowed_imports=$4 crt=$5 startup_dll=$6
status=0
fail() { echo "FAIL: $dll: $*"; status=1; }

table=$("$objdump" -p "$dll") || { fail "cannot read the file"; exit 1; }
printf '%s\n' "$table" | grep -q 'file format pei-x86-64' || fail "not a 64-bit Windows image"

# The names listed under "[Ordinal/Name Pointer] Table" of the export table.
found=$(printf '%s\n' "$table" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\).*/\1/p' | sort -u)
expected=$(printf '%s' "$exports" | tr ',' '\n' | sed '/^$/d' | sort -u)
if [ "$found" != "$expected" ]; then
  fail "exports differ from the contract"
  echo "  expected: $(echo $expected)"
  echo "  found:    $(echo $found)"
fi

case "$crt" in
  ucrt) crt_pattern='api-ms-win-crt-[a-z]*-l1-1-0\.dll' ;;
  msvcrt) crt_pattern='msvcrt\.dll' ;;
  *) echo "unknown C runtime '$crt'"; exit 2 ;;
esac
imports=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "no import table found"
for name in $imports; do
  lower=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
  case "$lower" in
    kernel32.dll) ;;
    *) printf '%s\n' "$lower" | grep -Eqx "$crt_pattern" ||
         fail "imports from '$name', which is neither KERNEL32 nor the $crt C runtime" ;;
  esac
done

# The routine names listed under each "DLL Name:" of the import tables.
import_names() {
  sed -n '/^[[:space:]]*DLL Name:/,/^$/p' |
    awk '$1 ~ /^[0-9a-f]+$/ && NF >= 3 {print $3}' | sort -u
}
startup=$("$objdump" -p "$startup_dll" | import_names)
[ -n "$startup" ] || fail "no import found in the start-up DLL $startup_dll"
allowed=$( (printf '%s\n' "$allowed_imports" | tr ',' '\n' | sed '/^$/d'; printf '%s\n' "$startup") |
  sort -u)
for sym in $(printf '%s\n' "$table" | import_names); do
  printf '%s\n' "$allowed" | grep -qx -- "$sym" ||
    fail "imports '$sym', which the contract does not allow"
done

[ $status -eq 0 ] && echo "ok: $(basename "$dll"): exports $(echo $found); imports $(echo $imports)"
exit $status
