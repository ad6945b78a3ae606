#!/bin/bash
# Boots Debian's own kernel under QEMU (TCG) with a small initramfs and runs the i2c-dev checks
# against the kernel's i2c-stub. The kernel comes from fetch-kernel.sh, once into the cache folder.
#
# usage: run-kernel-test.sh CHECK_PROGRAM CACHE_DIR WORK_DIR [TIMEOUT_SECONDS]
set -euo pipefail

program=$1
cache=$2
work=$3
limit=${4:-180}
here=$(cd "$(dirname "$0")" && pwd)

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

console=$work/console.log
rm -f "$console"
echo "kernel test: booting $(basename "$kernel_dir") (limit ${limit} s)"
status=0
timeout --kill-after=10 "$limit" qemu-system-x86_64 -accel tcg -m 256 -smp 1 -nic none \
  -display none -monitor none -serial "file:$console" -no-reboot \
  -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 panic=-1 loglevel=3" || status=$?

tr -d '\r' <"$console" | grep -E '^(check |kernel i2c checks|KERNEL-I2C-EXIT=)' || true
[ "$status" -ne 124 ] && [ "$status" -ne 137 ] || { tail -n 40 "$console"; fail "the guest did not finish within ${limit} s"; }
[ "$status" -eq 0 ] || { tail -n 40 "$console"; fail "qemu failed with status $status"; }
exit_line=$(tr -d '\r' <"$console" | grep -o 'KERNEL-I2C-EXIT=[0-9]*' | tail -n 1 || true)
[ -n "$exit_line" ] || { tail -n 40 "$console"; fail "the guest ended without reporting a result"; }
[ "$exit_line" = "KERNEL-I2C-EXIT=0" ] || { tail -n 40 "$console"; fail "the checks failed ($exit_line)"; }
echo "kernel test: passed"
