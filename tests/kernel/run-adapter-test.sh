#!/bin/bash
# Boots Debian's own kernel under QEMU (TCG; amd64 on a PC, or armhf on the handheld's virt board)
# and runs whole updates through a USB-to-I2C
# bridge's own kernel driver (hid-cp2112 or hid-mcp2221, as CHIP names), the bridge made in the
# guest through uhid by usb_bridge with the emulated gauge behind it. The tool is this build's binary, with the
# libraries the loader resolves for it. The kernel comes from fetch-kernel.sh, once into the cache.
#
# With CASES "timing" it only times a whole update through the bridge and one on --bus sim, one
# after the other in the same guest (bench/adapter-timing).
#
# usage: run-adapter-test.sh amd64|armhf USB_BRIDGE TOOL cp2112|mcp2221 CACHE_DIR WORK_DIR
#                            [TIMEOUT_SECONDS [updates|faults|timing]]
set -euo pipefail

guest_arch=$1
bridge=$2
tool=$3
chip=$4
cache=$5
work=$6
limit=${7:-6000}
cases=${8:-updates}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=boot-guest.sh
. "$here/boot-guest.sh"
examples=$here/../../examples

fail() {
  echo "adapter test: $*" >&2
  exit 1
}

case $guest_arch in
  amd64) commands=(qemu-system-x86_64 ldd) kernel=linux-image-amd64 ;;
  armhf) commands=(qemu-system-arm qemu-arm) kernel=linux-image-armmp:armhf ;;
  *) fail "no such guest: $guest_arch" ;;
esac
for command in "${commands[@]}" dpkg-deb cpio gzip timeout; do
  command -v "$command" >/dev/null || fail "$command is missing (packages qemu-system-x86, qemu-system-arm, qemu-user, cpio)"
done
[ -x "$bridge" ] || fail "no bridge program at $bridge"
[ -x "$tool" ] || fail "no tool at $tool"
mkdir -p "$work"
busybox_bin=$("$here/fetch-busybox.sh" "$guest_arch" "$cache" "$work") || fail "no busybox"
# i2c-stub takes an adapter number while a bridge is out; the armhf kernel has none.
stub=i2c-stub
[ "$guest_arch" = armhf ] && stub=
# shellcheck disable=SC2086
kernel_dir=$("$here/fetch-kernel.sh" "$kernel" "$cache" "$work" i2c-dev uhid hid-cp2112 hid-mcp2221 $stub) ||
  fail "no kernel"

# The libraries the loader resolves for the tool, and the loader itself.
libraries_of_tool() {
  if [ "$guest_arch" = armhf ]; then
    qemu-arm -L / /lib/ld-linux-armhf.so.3 --list "$tool" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
    echo /lib/ld-linux-armhf.so.3
  else
    ldd "$tool" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\/lib/ { print $1 }'
  fi
}

root=$work/initramfs
rm -rf "$root"
mkdir -p "$root/bin" "$root/data" "$root/images"
cp "$busybox_bin" "$root/bin/busybox"
cp -r "$kernel_dir/modules" "$root/modules"
cp "$bridge" "$root/usb_bridge"
cp "$here/bridge/bridge-control.sh" "$root/bridge-control.sh"
cp "$tool" "$root/battery-dfi-update"
libraries_of_tool | sort -u | while read -r library; do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
cp -r "$examples/DFI" "$root/images/DFI"
cp "$here/adapter-guest-init.sh" "$root/init"
chmod +x "$root/init" "$root/usb_bridge" "$root/battery-dfi-update"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

echo "adapter test: booting $(basename "$kernel_dir") with the $chip (limit ${limit} s)"
boot_guest 512 "chip=$chip cases=$cases" '^(case |  |timing |ADAPTER-EXIT=)' ADAPTER-EXIT
echo "adapter test: passed"
