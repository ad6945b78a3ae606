#!/bin/bash
# The handheld in QEMU: boots Debian's own armhf kernel (qemu-system-arm, the virt board, TCG) with
# an initramfs that holds the armhf tool, its Qt dialog module, the Qt libraries, plugins and fonts
# it loads, the touchscreen helper and the emulated USB bridge, and lets drive-handheld.py play the
# person. With BUS cp2112 the gauge stands behind the bridge and its kernel driver; with sim it is
# the tool's own emulated gauge. The kernel and
# an armhf busybox are fetched by package name once into the cache folder (apt-get download, never
# installed). Screens read back are left as handheld-*.png in the screenshot folder.
#
# usage: run-handheld-test.sh linuxfb|eglfs sim|cp2112 TOOL MODULE USB_BRIDGE TOUCH_PANEL
#                             RENDER_REFERENCE COMPARE_SCREENS CACHE_DIR WORK_DIR SCREENSHOT_DIR
#                             [TIMEOUT_SECONDS]
set -euo pipefail

platform=$1
bus=$2
tool=$3
module=$4
bridge=$5
touch_panel=$6
render_reference=$7
compare_screens=$8
cache=$9
work=${10}
screenshots=${11}
limit=${12:-1800}
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples

fail() {
  echo "handheld test: $*" >&2
  exit 1
}

for command in qemu-system-arm qemu-arm dpkg-deb cpio gzip python3 apt-get; do
  command -v "$command" >/dev/null || fail "$command is missing (packages qemu-system-arm, qemu-user, cpio, python3)"
done
for file in "$tool" "$module" "$bridge" "$touch_panel" "$render_reference" "$compare_screens"; do
  [ -f "$file" ] || fail "missing $file"
done
rm -rf "$work"
mkdir -p "$work" "$cache" "$screenshots"

kernel_dir=$("$here/../kernel/fetch-kernel.sh" linux-image-armmp:armhf "$cache" "$work" \
  virtio-mmio virtio-gpu evdev uinput i2c-dev uhid hid-cp2112) || fail "no kernel"
for option in CONFIG_VIRTIO_MMIO CONFIG_DRM_VIRTIO_GPU CONFIG_DRM_FBDEV_EMULATION \
  CONFIG_INPUT_UINPUT CONFIG_INPUT_EVDEV CONFIG_UHID CONFIG_HID_CP2112; do
  grep -Eq "^$option=(y|m)" "$kernel_dir/config" || fail "$(basename "$kernel_dir") lacks $option"
done

busybox=$("$here/../kernel/fetch-busybox.sh" armhf "$cache" "$work") || fail "no armhf busybox"

# The initramfs: every armhf file at its own path, with the libraries the loader resolves for it.
root=$work/initramfs
mkdir -p "$root/bin" "$root/usr/bin" "$root/usr/lib/battery-dfi-update" "$root/data" "$root/usr/share" "$root/etc"
cp "$busybox" "$root/bin/busybox"
cp -r "$kernel_dir/modules" "$root/modules"
cp "$touch_panel" "$root/touch_panel"
cp "$bridge" "$root/usb_bridge"
cp "$here/../kernel/bridge/bridge-control.sh" "$root/bridge-control.sh"
cp "$here/guest-init.sh" "$root/init"
cp "$tool" "$root/usr/bin/battery-dfi-update"
cp "$module" "$root/usr/lib/battery-dfi-update/battery-dfi-update-qt.so"
armhf=/usr/lib/arm-linux-gnueabihf
if [ "$platform" = eglfs ]; then
  # KMS through GBM, drawn by Mesa's software renderer, found through glvnd's vendor file.
  loaded=("$armhf/qt6/plugins/platforms/libqeglfs.so" "$armhf/qt6/plugins/egldeviceintegrations/libqeglfs-kms-integration.so"
    "$armhf/libEGL_mesa.so.0" "$armhf/dri/kms_swrast_dri.so")
  mkdir -p "$root/usr/share/glvnd/egl_vendor.d"
  cp /usr/share/glvnd/egl_vendor.d/50_mesa.json "$root/usr/share/glvnd/egl_vendor.d/"
else
  loaded=("$armhf/qt6/plugins/platforms/libqlinuxfb.so")
fi
for file in "${loaded[@]}"; do
  [ -f "$file" ] || fail "missing $file"
  mkdir -p "$root$(dirname "$file")"
  cp -L "$file" "$root$file"
done
loader=/lib/ld-linux-armhf.so.3
for elf in "$tool" "$module" "${loaded[@]}"; do
  qemu-arm -L / "$loader" --list "$elf" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
done | sort -u | while read -r library; do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
mkdir -p "$root/lib"
cp -L "$loader" "$root$loader"
cp -r /usr/share/fonts "$root/usr/share/fonts"
cp -rL /etc/fonts "$root/etc/fonts"
mkdir -p "$root/data/root"
cp -r "$examples/DFI" "$root/data/root/DFI"
printf '{"current_mA": 30}\n' >"$root/data/sim-gauge.json"
: >"$root/data/config"
chmod +x "$root/init" "$root/touch_panel" "$root/usb_bridge" "$root/bin/busybox"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

# The same dialog drawn by this machine's build, on the same emulated gauge; and with its driver absent.
# Behind the bridge, also the readout's box once the bridge is pulled out: after two readouts, as the
# guest pulls it, so that the last current read stands in the dialog under the box.
mkdir -p "$work/reference/root" "$work/reference-readout/root" "$work/reference-pulled/root"
cp -r "$examples/DFI" "$work/reference/root/DFI"
printf '{"current_mA": 30}\n' >"$work/reference/sim-gauge.json"
printf '{"current_mA": 30, "faults": {"driver_absent": true}}\n' >"$work/reference-readout/sim-gauge.json"
printf '{"current_mA": 30, "faults": {"unplug_at_request": 3}}\n' >"$work/reference-pulled/sim-gauge.json"

exec python3 "$here/drive-handheld.py" --platform "$platform" --bus "$bus" --kernel "$kernel_dir/vmlinuz" --initramfs "$work/initramfs.gz" \
  --work "$work" --screenshots "$screenshots" --render-reference "$render_reference" \
  --compare "$compare_screens" --image "$examples/DFI/QOV_R5_FW130_MP.dfi" --limit "$limit"
