# The README's first command, tools/run.sh, where only what the demo itself
# installs is present: a fresh minimal Debian root (mmdebstrap, variant apt,
# with git and the CA certificates only), this checkout's HEAD cloned into
# it, and tools/run.sh run there under chroot with /proc and /dev mounted.
# It must install R by itself (tools/deps/demo.txt), build and install the
# package and print the demo's decisions. Needs root (mounts, chroot) and
# Debian's package archive. Everything mounted is unmounted on the way out,
# whatever happens, and each step is bounded in time. The root is made
# outside the checkout (where rm -rf build of the first stage could reach
# it), and the host's /dev is bound into it read-only, so that even a root
# left mounted cannot lose the host's device nodes to a removal.
set -eu
repo=$(pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "FAIL: this stage makes a Debian root with mmdebstrap and chroot: run it as root"
  exit 1
fi
log="$repo/build/demo-root"
rm -rf "$log"
mkdir -p "$log"
root=$(mktemp -d /var/tmp/compareCurves-demo-root.XXXXXX)
chmod 755 "$root"
mounted=""

# Unmounts what this script mounted (lazily if busy), then removes the root,
# without crossing into a file system that is still mounted.
cleanup() {
  status=$?
  for m in $mounted; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || echo "cannot unmount $m"
  done
  if grep -q " $root/" /proc/mounts; then
    echo "FAIL: still mounted under $root, left in place:"
    grep " $root/" /proc/mounts
    status=1
  else
    rm -rf --one-file-system "$root"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start=$(date +%s)
timeout 600 mmdebstrap --variant=apt --include=ca-certificates,git bookworm "$root/" \
  >"$log/mmdebstrap.log" 2>&1 || { tail -30 "$log/mmdebstrap.log"; exit 1; }
made=$(date +%s)
echo "made a minimal Debian root in $((made - start)) s ($(du -sm "$root" | cut -f1) MB)"
[ -s "$root/etc/resolv.conf" ] || cp /etc/resolv.conf "$root/etc/resolv.conf"

# The checkout's HEAD, as a clone (what a user has after git clone).
git clone -q --no-local "$repo" "$root/root/compareCurves"
git -C "$root/root/compareCurves" checkout -q --detach "$(git rev-parse HEAD)"

mount -t proc proc "$root/proc"
mounted="$root/proc"
mount --bind /dev "$root/dev"
mounted="$root/dev $mounted"
mount -o remount,bind,ro "$root/dev"

# Nothing of R is there before the demo installs it.
if chroot "$root" sh -c 'command -v R' >/dev/null 2>&1; then
  echo "FAIL: the fresh root already has R"
  exit 1
fi
status=0
timeout 900 chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 sh -c 'cd /root/compareCurves && tools/run.sh' >"$log/run.log" 2>&1 || status=$?
echo "tools/run.sh in the fresh root: exit status $status in $(( $(date +%s) - made )) s"
if [ $status -ne 0 ]; then
  tail -40 "$log/run.log"
  exit 1
fi
# The demo's decisions: the pair that shares its curve is the same, the two
# with the bump differ (found by either look), and the plot is written.
sed -n '/^ pair /,/^All curves/p' "$log/run.log"
for pair in "A vs B .* same *-" "A vs C .* differ *\(local\|both\|whole curve\)" \
            "B vs C .* differ *\(local\|both\|whole curve\)"; do
  grep -q "^ $pair *\$" "$log/run.log" || { echo "FAIL: the demo's output lacks '$pair'"; exit 1; }
done
[ -s "$root/root/compareCurves/build/demo.png" ] || { echo "FAIL: no plot written"; exit 1; }
echo "ok: the demo ran in a fresh Debian root with only the packages tools/run.sh installs"
