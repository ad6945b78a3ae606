#!/bin/bash
# Fetches Debian's kernel package by name once (apt-get download, never installed), unpacks its
# vmlinuz and the named modules with everything they depend on, and prints the folder that holds
# them: vmlinuz, modules/NAME.ko and modules/order (each module after what it depends on). The
# cache keeps both, so reruns work offline; a run naming other modules unpacks them anew from the
# kept package. Tests that share a cache wait for each other here.
#
# usage: fetch-kernel.sh META_PACKAGE[:ARCH] CACHE_DIR WORK_DIR MODULE...
set -euo pipefail

meta=$1
cache=$2
work=$3
shift 3
arch_suffix=""
[[ "$meta" == *:* ]] && arch_suffix=":${meta#*:}"
flavour=${meta%%:*}
flavour=${flavour#linux-image-}

fail() {
  echo "kernel: $*" >&2
  exit 1
}

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
deb=$(find "$cache" -maxdepth 1 -name "linux-image-*-${flavour}_*.deb" ! -name "linux-image-${flavour}_*" | sort | tail -n 1)
if [ -z "$deb" ]; then
  package=$(apt-cache depends "$meta" 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
  [ -n "$package" ] || fail "cannot resolve $meta (run apt-get update)"
  package=${package%%:*}
  (cd "$cache" && apt-get download -q "$package$arch_suffix" >&2) || fail "apt-get download $package$arch_suffix failed"
  deb=$(find "$cache" -maxdepth 1 -name "${package}_*.deb" | sort | tail -n 1)
  [ -n "$deb" ] || fail "apt-get download left no package for $package"
fi
kernel_dir=$cache/$(basename "$deb" .deb)
wanted="$*"
if [ "$(cat "$kernel_dir/complete" 2>/dev/null)" != "$wanted" ]; then
  rm -rf "$kernel_dir" "$work/unpacked"
  mkdir -p "$kernel_dir/modules" "$work/unpacked"
  if ! dpkg-deb -x "$deb" "$work/unpacked"; then
    rm -f "$deb"
    fail "$(basename "$deb") does not unpack; removed it so that the next run fetches it again"
  fi
  cp "$work"/unpacked/boot/vmlinuz-* "$kernel_dir/vmlinuz"
  cp "$work"/unpacked/boot/config-* "$kernel_dir/config"
  modules_root=$(echo "$work"/unpacked/lib/modules/*)
  # Depth-first, so every module is listed after what it depends on.
  declare -A seen=()
  order=()
  add_module() {
    local name=${1//_/-} file dependency
    [ -n "${seen[$name]:-}" ] && return 0
    seen[$name]=1
    file=$(find "$modules_root" -name "$name.ko" -o -name "${name//-/_}.ko" | head -n 1)
    [ -n "$file" ] || fail "module $name is not in $(basename "$deb")"
    for dependency in $(grep -a -o 'depends=[^[:cntrl:]]*' "$file" | head -n 1 | cut -d= -f2 | tr , ' '); do
      add_module "$dependency"
    done
    cp "$file" "$kernel_dir/modules/$name.ko"
    order+=("$name")
  }
  for module in "$@"; do add_module "$module"; done
  printf '%s\n' "${order[@]}" >"$kernel_dir/modules/order"
  rm -rf "$work/unpacked"
  echo "$wanted" >"$kernel_dir/complete"
fi
echo "$kernel_dir"
