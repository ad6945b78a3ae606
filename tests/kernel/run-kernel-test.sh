#!/bin/bash
# Boots Debian's own kernel under QEMU (TCG) with a small initramfs and runs the i2c-dev checks
# against the kernel's i2c-stub. The kernel comes from fetch-kernel.sh, once into the cache folder.
#
# usage: run-kernel-test.sh CHECK_PROGRAM CACHE_DIR WORK_DIR [TIMEOUT_SECONDS]
set -euo pipefail

program=$1
cache=$2
work=$3
limit=${4:-600}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=boot-guest.sh
. "$here/boot-guest.sh"

fail() {
  echo "kernel test: $*" >&2
  exit 1
}

for tool in qemu-system-x86_64 busybox dpkg-deb cpio gzip timeout; do
  command -v "$tool" >/dev/null || fail "$tool is missing (packages qemu-system-x86, busybox-static, cpio)"
done
busybox_bin=$(command -v busybox)
file -L "$busybox_bin" 2>/dev/null | grep -q 'dynamically linked' && fail "$busybox_bin is not static (busybox-static)"
[ -x "$program" ] || fail "no check program at $program"

# The kernel: vmlinuz plus the two modules and their dependencies, unpacked once per package.
kernel_dir=$("$here/fetch-kernel.sh" linux-image-amd64 "$cache" "$work" i2c-dev i2c-stub) || fail "no kernel"

# The initramfs: static busybox, the modules, the check program, the init script.
root=$work/initramfs
rm -rf "$root"
mkdir -p "$root/bin"
cp "$busybox_bin" "$root/bin/busybox"
cp -r "$kernel_dir/modules" "$root/modules"
grep -vx i2c-stub "$kernel_dir/modules/order" >"$root/modules/order"
cp "$program" "$root/kernel_i2c_check"
cp "$here/guest-init.sh" "$root/init"
chmod +x "$root/init" "$root/kernel_i2c_check"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

echo "kernel test: booting $(basename "$kernel_dir") (limit ${limit} s)"
boot_guest 256 "" '^(check |kernel i2c checks|KERNEL-I2C-EXIT=)' KERNEL-I2C-EXIT
echo "kernel test: passed"
