# Sourced by the kernel tests: boots Debian's kernel from $kernel_dir with $work/initramfs.gz under
# QEMU (TCG, one CPU, no network), its console into $work/console.log, shows the console's lines
# that match LINES and fails (through the caller's fail) unless the guest reports NAME=0 within
# $limit seconds. The guest is a PC, or with guest_arch=armhf the virt board (the handheld's).
#
# usage: boot_guest MEMORY_MB EXTRA_KERNEL_ARGUMENTS LINES NAME
boot_guest() {
  local memory=$1 extra=$2 lines=$3 name=$4
  local console=$work/console.log status=0 exit_line
  rm -f "$console"
  # An emulated PC on a loaded host can miss the kernel's early check that the timer ticks through
  # the IO-APIC, and the kernel then panics at boot: the check tells nothing about an emulator.
  local machine=(qemu-system-x86_64) serial=ttyS0 quirks=" no_timer_check"
  [ "${guest_arch:-amd64}" = armhf ] && machine=(qemu-system-arm -M virt -cpu cortex-a15) serial=ttyAMA0 quirks=""
  timeout --kill-after=10 "$limit" "${machine[@]}" -accel tcg -m "$memory" -smp 1 -nic none \
    -display none -monitor none -serial "file:$console" -no-reboot \
    -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.gz" \
    -append "console=$serial panic=-1 loglevel=3$quirks${extra:+ $extra}" || status=$?

  tr -d '\r' <"$console" | grep -E "$lines" || true
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || { tail -n 40 "$console"; fail "the guest did not finish within ${limit} s"; }
  [ "$status" -eq 0 ] || { tail -n 40 "$console"; fail "qemu failed with status $status"; }
  exit_line=$(tr -d '\r' <"$console" | grep -o "$name=[0-9]*" | tail -n 1 || true)
  [ -n "$exit_line" ] || { tail -n 40 "$console"; fail "the guest ended without reporting a result"; }
  [ "$exit_line" = "$name=0" ] || { tail -n 40 "$console"; fail "the guest's checks failed ($exit_line)"; }
}
