#!/bin/sh
# wine-run.sh PREFIX PROGRAM ARG...
# Runs a Windows program under wine without a display, in the wine prefix
# PREFIX, which is created on first use (about 10 s; one run creates it, the
# others wait). Every wine call is under a timeout, so a hung wine fails
# instead of stalling; wine's own messages are off. The caller stops the wine server at the end
# (WINEPREFIX=PREFIX wineserver -k). Unix paths work as arguments: wine
# maps the root of the file system to drive Z:, the current drive.
set -eu
prefix=$1
shift
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Tests run in parallel, and several may be first: one creates the prefix
# under a lock while the others wait, and a mark written once it is complete
# tells them it is there.
made="$prefix/made-by-wine-run"
if [ ! -f "$made" ]; then
  mkdir -p "$prefix"
  exec 9>"$prefix.lock"
  if ! timeout 300 flock 9; then
    echo "wine-run.sh: the wine prefix $prefix is locked by another run" >&2
    exit 1
  fi
  if [ ! -f "$made" ]; then
    # wineboot's chatter (e.g. about syswow64\rundll32.exe) is harmless; it is
    # shown only when the prefix cannot be made.
    if ! timeout 180 wine wineboot -i >"$prefix.log" 2>&1; then
      cat "$prefix.log"
      echo "wine-run.sh: cannot create the wine prefix $prefix" >&2
      exit 1
    fi
    # A crashing program ends at once instead of waiting in the debugger.
    timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1
    timeout 60 wineserver -w
    : >"$made"
  fi
  exec 9>&-
fi
exec timeout "${WINE_TIMEOUT:-300}" wine "$@"
