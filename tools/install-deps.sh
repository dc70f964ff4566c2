#!/bin/sh
# Installs, from Debian's packages, what this machine lacks of the packages
# listed one per line in the given lists (default: every tools/deps/*.txt,
# all that building and testing need). Installs nothing that is already
# there. Without apt, prints the missing packages' Debian names and fails.
# Usage: tools/install-deps.sh [LIST...]
set -eu
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- tools/deps/*.txt
missing=""
for pkg in $(cat "$@" | sed 's/#.*//'); do
  case " $missing " in *" $pkg "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $pkg"
done
[ -n "$missing" ] || exit 0
if ! command -v apt-get >/dev/null 2>&1; then
  echo "This machine has no apt-get. Install these packages (Debian's names; your" >&2
  echo "system's may differ), then run the command again:$missing" >&2
  exit 1
fi
echo "installing:$missing"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
$sudo_cmd apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends $missing
