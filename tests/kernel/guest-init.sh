#!/bin/busybox sh
# The guest's first process: loads i2c-dev and i2c-stub, presets the gauge's current register,
# runs the checks and reports over the serial console. The host waits for the exit line.
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

finish() {
  echo "KERNEL-I2C-EXIT=$1"
  poweroff -f
}

for module in $(cat /modules/order); do
  insmod "/modules/$module.ko" || finish 10
done
insmod /modules/i2c-stub.ko chip_addr=0x0b,0x55 || finish 11

adapter=
for entry in /sys/class/i2c-dev/i2c-*; do
  [ "$(cat "$entry/name")" = "SMBus stub driver" ] && adapter=/dev/${entry##*/}
done
[ -n "$adapter" ] || finish 12
for _ in $(seq 50); do
  [ -c "$adapter" ] && break
  sleep 0.2
done
bus=${adapter#/dev/i2c-}

i2cset -y "$bus" 0x55 0x14 0xfff6 w || finish 13
/kernel_i2c_check "$adapter"
finish $?
