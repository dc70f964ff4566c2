#!/bin/sh
# Installs, from Debian's packages, what building and testing need and this
# machine lacks: the packages listed one per line in tools/deps/*.txt.
# Installs nothing that is already there.
set -eu
cd "$(dirname "$0")/.."
missing=""
for pkg in $(cat tools/deps/*.txt | sed 's/#.*//'); do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $pkg"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends $missing
fi
