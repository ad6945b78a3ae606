#!/bin/busybox sh
# The handheld's first process: loads the display and input drivers, makes the touchscreen, runs
# the tool on the framebuffer as a person meets it, and reports over the serial line. The host
# taps through the touchscreen helper and waits for the lines starting "HANDHELD".
/bin/busybox mkdir -p /proc /sys /dev /tmp /run/user
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
chmod 700 /run/user

finish() {
  [ "$1" -lt 90 ] || dmesg | tail -n 30
  echo "HANDHELD-EXIT=$1"
  poweroff -f
}

for module in $(cat /modules/order); do
  insmod "/modules/$module.ko" || finish 90
done
for _ in $(seq 100); do
  [ -c /dev/fb0 ] && [ -c /dev/uinput ] && break
  sleep 0.1
done
[ -c /dev/fb0 ] || finish 91
echo "HANDHELD: framebuffer $(cat /sys/class/graphics/fb0/virtual_size)"

serial=/dev/ttyAMA0
stty -F "$serial" -echo
/touch_panel 720 1280 /run/touch-node <"$serial" >"$serial" 2>&1 &
for _ in $(seq 100); do
  [ -s /run/touch-node ] && break
  sleep 0.1
done
[ -s /run/touch-node ] || finish 92
touch_node=$(cat /run/touch-node)
echo "HANDHELD: touchscreen $touch_node"

# 720 x 1280 pixels in 190 x 339 mm: 96 DPI, as the dialog is drawn on a desktop. The platform
# comes from the kernel's command line (platform=eglfs), linuxfb by default.
if [ "${platform:-linuxfb}" = eglfs ]; then
  export QT_QPA_PLATFORM=eglfs QT_QPA_EGLFS_INTEGRATION=eglfs_kms
  # eglfs keeps a logical DPI of its own, whatever the physical size: the fonts are pinned too.
  export QT_QPA_EGLFS_PHYSICAL_WIDTH=190 QT_QPA_EGLFS_PHYSICAL_HEIGHT=339 QT_FONT_DPI=96
  export QT_QPA_EGLFS_NO_LIBINPUT=1 QT_QPA_EGLFS_HIDECURSOR=1
else
  export QT_QPA_PLATFORM=linuxfb:fb=/dev/fb0:mmsize=190x339
  export QT_QPA_FB_NO_LIBINPUT=1 QT_QPA_FB_HIDECURSOR=1
fi
export QT_QPA_EVDEV_TOUCHSCREEN_PARAMETERS=$touch_node
export XDG_RUNTIME_DIR=/run/user HOME=/root
export BATTERY_DFI_FULL_ACCESS_KEY="0x1234 0x5678"
echo "HANDHELD: dialog starting"
/usr/bin/battery-dfi-update --bus sim --root /data/root --sim-state /data/sim-gauge.json \
  --config /data/config --syslog-socket /data/no-log -v 2>"$serial"
status=$?
echo "HANDHELD-UPDATE-EXIT=$status"
echo "HANDHELD-MARKERS: $(ls /data/root/DFI | tr '\n' ' ')"
echo "HANDHELD-DATA-FLASH: $(grep -o '"data_flash": *"[0-9a-fA-F]*"' /data/sim-gauge.json | grep -o '[0-9a-fA-F]\{2048\}')"
# Then the readout's failure box, answered and followed by Done at once, as often as the host asks.
printf '{"current_mA": 30, "faults": {"driver_absent": true}}\n' >/data/absent.json
for run in $(seq "${readout_runs:-0}"); do
  echo "HANDHELD: readout run $run starting"
  /usr/bin/battery-dfi-update --bus sim --root /data/root --sim-state /data/absent.json \
    --config /data/config --syslog-socket /data/no-log 2>"$serial"
  echo "HANDHELD-READOUT-EXIT-$run=$?"
done
finish "$status"
