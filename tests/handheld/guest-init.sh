#!/bin/busybox sh
# The handheld's first process: loads the display, input and USB bridge drivers, makes the
# touchscreen, runs the tool on the framebuffer as a person meets it, and reports over the serial
# line. The host taps through the touchscreen helper and waits for the lines starting "HANDHELD".
# With bus=cp2112 on the kernel's command line the gauge stands behind the emulated CP2112 and its
# kernel driver, and the bridge is also pulled out with the dialog at rest.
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
for _ in $(seq 300); do
  [ -c /dev/fb0 ] && [ -c /dev/uinput ] && break
  sleep 0.1
done
[ -c /dev/fb0 ] || finish 91
echo "HANDHELD: framebuffer $(cat /sys/class/graphics/fb0/virtual_size)"

serial=/dev/ttyAMA0
stty -F "$serial" -echo
/touch_panel 720 1280 /run/touch-node <"$serial" >"$serial" 2>&1 &
for _ in $(seq 300); do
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
if [ "${bus:-sim}" = cp2112 ]; then
  chip=cp2112
  . /bridge-control.sh
  plug_in_bridge /data/sim-gauge.json && bridge_do load || finish 93
  adapter=$(adapter_of_bridge) || { no_adapter; finish 93; }
  echo "HANDHELD: bridge $adapter"
  gauge="--bus $adapter"
else
  gauge="--bus sim --sim-state /data/sim-gauge.json"
fi
echo "HANDHELD: dialog starting"
# shellcheck disable=SC2086
/usr/bin/battery-dfi-update $gauge --root /data/root --config /data/config --syslog-socket /data/no-log \
  -v 2>"$serial"
status=$?
[ "${bus:-sim}" = sim ] || bridge_do save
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
# The bridge pulled out with the dialog at rest, once its readout has read the current twice.
if [ "${bus:-sim}" = cp2112 ]; then
  bridge_do load || finish 94
  adapter=$(adapter_of_bridge) || { no_adapter; finish 94; }
  echo "HANDHELD: at-rest run starting"
  /usr/bin/battery-dfi-update --bus "$adapter" --bus-log /data/at-rest.log --root /data/root \
    --config /data/config --syslog-socket /data/no-log 2>"$serial" &
  tool=$!
  for _ in $(seq 600); do
    [ "$(cat /data/at-rest.log 2>/dev/null | grep -c '^w1@0x55 0x14 r2 ->')" -ge 2 ] && break
    sleep 0.1
  done
  bridge_send replug
  echo "HANDHELD: pulled out at rest"
  wait "$tool"
  echo "HANDHELD-AT-REST-EXIT=$?"
fi
finish "$status"
