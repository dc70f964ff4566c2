#!/bin/sh
# Installs, from Debian's packages, what building and testing need and this
# machine lacks. Installs nothing that is already there.
set -eu
missing=""
need() {  # need PACKAGE: queue PACKAGE unless dpkg knows it as installed
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $1"
}
need cmake
need make
need g++
need binutils
need libgtest-dev
need libgmock-dev
need libbenchmark-dev
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends $missing
fi
