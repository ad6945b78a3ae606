#!/bin/bash
# Boots Debian's own amd64 kernel under QEMU (TCG) and runs whole updates through a USB-to-I2C
# bridge's own kernel driver (hid-cp2112 or hid-mcp2221, as CHIP names), the bridge made in the
# guest through uhid by usb_bridge with the emulated gauge behind it. The tool is this build's binary, with the
# libraries the loader resolves for it. The kernel comes from fetch-kernel.sh, once into the cache.
#
# With CASES "timing" it only times a whole update through the bridge and one on --bus sim, one
# after the other in the same guest (bench/adapter-timing).
#
# usage: run-adapter-test.sh USB_BRIDGE TOOL cp2112|mcp2221 CACHE_DIR WORK_DIR [TIMEOUT_SECONDS
#                            [updates|faults|timing]]
set -euo pipefail

bridge=$1
tool=$2
chip=$3
cache=$4
work=$5
limit=${6:-300}
cases=${7:-updates}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=boot-guest.sh
. "$here/boot-guest.sh"
examples=$here/../../examples

fail() {
  echo "adapter test: $*" >&2
  exit 1
}

for command in qemu-system-x86_64 busybox dpkg-deb cpio gzip timeout ldd; do
  command -v "$command" >/dev/null || fail "$command is missing (packages qemu-system-x86, busybox-static, cpio)"
done
busybox_bin=$(command -v busybox)
file -L "$busybox_bin" 2>/dev/null | grep -q 'dynamically linked' && fail "$busybox_bin is not static (busybox-static)"
[ -x "$bridge" ] || fail "no bridge program at $bridge"
[ -x "$tool" ] || fail "no tool at $tool"

kernel_dir=$("$here/fetch-kernel.sh" linux-image-amd64 "$cache" "$work" i2c-dev uhid hid-cp2112 hid-mcp2221) || fail "no kernel"

root=$work/initramfs
rm -rf "$root"
mkdir -p "$root/bin" "$root/data" "$root/images"
cp "$busybox_bin" "$root/bin/busybox"
cp -r "$kernel_dir/modules" "$root/modules"
cp "$bridge" "$root/usb_bridge"
cp "$here/bridge/bridge-control.sh" "$root/bridge-control.sh"
cp "$tool" "$root/battery-dfi-update"
ldd "$tool" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\/lib/ { print $1 }' | sort -u | while read -r library; do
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
