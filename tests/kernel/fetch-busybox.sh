#!/bin/bash
# Prints the path of a static busybox for the guest's architecture: this machine's own for amd64
# (busybox-static), or Debian's armhf one, fetched by package name once into the cache folder
# (apt-get download, never installed).
#
# usage: fetch-busybox.sh amd64|armhf CACHE_DIR WORK_DIR
set -euo pipefail

arch=$1
cache=$2
work=$3

fail() {
  echo "busybox: $*" >&2
  exit 1
}

if [ "$arch" = amd64 ]; then
  busybox=$(command -v busybox) || fail "busybox is missing (busybox-static)"
  file -L "$busybox" 2>/dev/null | grep -q 'dynamically linked' && fail "$busybox is not static (busybox-static)"
  echo "$busybox"
  exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/.busybox-lock"
flock 9
busybox=$cache/busybox-$arch
if [ ! -x "$busybox" ]; then
  mkdir -p "$work"
  (cd "$work" && apt-get download -q "busybox-static:$arch" >&2) || fail "apt-get download busybox-static:$arch failed"
  rm -rf "$work/busybox"
  dpkg-deb -x "$work"/busybox-static_*_"$arch".deb "$work/busybox"
  cp "$work/busybox/bin/busybox" "$busybox"
fi
echo "$busybox"
