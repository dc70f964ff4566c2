#!/bin/sh
# check_macho.sh NM LIBRARY EXPORTS IMPORTS
#   NM: llvm-nm; EXPORTS, IMPORTS: comma-separated plain names.
# Fails unless the macOS library exports exactly EXPORTS under the
# platform's leading-underscore names and leaves no symbol undefined but
# IMPORTS and the system library's own block routines that the compiler may
# call for a copy or a clearing loop (bzero, memset_pattern16), plus the
# dynamic loader's stub binder. So no symbol of R, of CoreFoundation or of a
# C++ runtime is used.
set -u
nm=$1 lib=$2 exports=$3 imports=$4
status=0
fail() { echo "FAIL: $lib: $*"; status=1; }

underscored() { tr ',' '\n' | sed '/^$/d; s/^/_/' | sort -u; }

defined=$("$nm" -gU "$lib" | awk '{print $NF}' | sort -u) || { fail "cannot read the file"; exit 1; }
expected=$(printf '%s' "$exports" | underscored)
if [ "$defined" != "$expected" ]; then
  fail "exports differ from the contract"
  echo "  expected: $(echo $expected)"
  echo "  found:    $(echo $defined)"
fi

allowed=$( (printf '%s' "$imports" | underscored; echo dyld_stub_binder
  case ",$imports," in *,memset,*) printf '%s\n' _bzero ___bzero _memset_pattern16 ;; esac
  case ",$imports," in *,memcpy,*) printf '%s\n' _memmove ;; esac) | sort -u)
for sym in $("$nm" -u "$lib" | awk '{print $NF}'); do
  printf '%s\n' "$allowed" | grep -qx -- "$sym" || fail "imports '$sym', which the contract does not allow"
done

[ $status -eq 0 ] && echo "ok: $(basename "$lib"): exports $(echo $defined)"
exit $status
