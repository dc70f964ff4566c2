#!/bin/sh
# check_library.sh LIBRARY EXPORTS IMPORTS OBJECTS
#   EXPORTS, IMPORTS: comma-separated names; OBJECTS: comma-separated object
#   files of the library's own code.
# Fails unless the ELF shared library
#   - defines exactly EXPORTS in its dynamic symbol table (no other function,
#     no variable, no registration routine, no mangled name);
#   - imports no symbol outside IMPORTS, besides the weak references that the
#     toolchain's start-up objects make;
#   - needs no shared library but the C library (no libstdc++, libgcc_s, libm);
# and unless the library's own objects define no variable that is not
# read-only and carry no static initialiser.
set -u
lib=$1 exports=$2 imports=$3 objects=$4
status=0
fail() { echo "FAIL: $lib: $*"; status=1; }

sorted() { tr ',' '\n' | sed '/^$/d' | sort -u; }

# Weak undefined references from crtbegin/crtend (transactional memory and
# profiling hooks, __cxa_finalize for the DSO's destructors list).
startup='_ITM_deregisterTMCloneTable _ITM_registerTMCloneTable __cxa_finalize __gmon_start__'

defined=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
expected=$(printf '%s' "$exports" | sorted)
if [ "$defined" != "$expected" ]; then
  fail "exports differ from the contract"
  echo "  expected: $(echo $expected)"
  echo "  found:    $(echo $defined)"
fi

allowed=$( (printf '%s\n' "$imports" | sorted; printf '%s\n' $startup) | sort -u)
undefined=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
for sym in $undefined; do
  printf '%s\n' "$allowed" | grep -qx "$sym" || fail "imports '$sym', which the contract does not allow"
done

for need in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case "$need" in
    libc.so.*) ;;
    *) fail "needs '$need'" ;;
  esac
done

for obj in $(printf '%s' "$objects" | tr ',' ' '); do
  # Writable data: B/b (bss), D/d (data), C (common), G/g/S/s (small data),
  # u (unique globals), V/v (weak objects).
  writable=$(nm "$obj" | awk '$(NF-1) ~ /^[BbDdCGgSsuVv]$/ {print $NF}')
  [ -z "$writable" ] || fail "$(basename "$obj") defines writable data: $(echo $writable)"
  if readelf -S -W "$obj" | grep -Eq '\.(init_array|ctors|preinit_array)'; then
    fail "$(basename "$obj") has a static initialiser"
  fi
done

[ $status -eq 0 ] && echo "ok: $(basename "$lib"): exports, imports, no global state"
exit $status
