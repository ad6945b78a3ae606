# shellcheck shell=sh
# Sourced by a guest's first process: plugs in the emulated bridge that $chip names (cp2112 or
# mcp2221), finds the adapter its kernel driver makes, and hands it commands (usb_bridge.cpp).
# The bridge's output is /data/bridge.log, its control FIFO /data/bridge.ctl.
case ${chip:-} in
  cp2112) adapter_name="CP2112 SMBus Bridge" ;; # then " on hidrawN"
  mcp2221) adapter_name="MCP2221 usb-i2c bridge" ;;
  *) adapter_name="" ;;
esac

# plug_in_bridge STATE_FILE: the bridge, with the emulated gauge of that state file behind it.
plug_in_bridge() {
  [ -n "$adapter_name" ] || { echo "no such bridge: ${chip:-}"; return 1; }
  mkfifo /data/bridge.ctl
  /usb_bridge "$chip" "$1" /data/bridge.ctl >/data/bridge.log 2>&1 &
  bridge=$!
}

# The bridge's i2c-dev node, once the kernel's driver has bound to it and ended its probe (its GPIO
# chip comes last; the MCP2221's driver takes about 25 s, and answers nothing until it is done).
adapter_of_bridge() {
  for _ in $(seq 600); do
    for entry in /sys/class/i2c-dev/i2c-*; do
      case "$(cat "$entry/name" 2>/dev/null)" in "$adapter_name"*) ;; *) continue ;; esac
      ls -d "$(readlink -f "$entry/device")"/../gpiochip* >/dev/null 2>&1 || continue
      [ -c "/dev/${entry##*/}" ] && echo "/dev/${entry##*/}" && return 0
    done
    sleep 0.1
  done
  return 1
}

# What the kernel made of the bridge, when no adapter came of it.
no_adapter() {
  sed 's/^/  /' /data/bridge.log
  for device in /sys/bus/hid/devices/*; do echo "  $device: $(ls "$device" | tr '\n' ' ')"; done
  dmesg | tail -n 10 | sed 's/^/  /'
}

# Hands the bridge one command (a pull is carried out once the adapter's last user has let go).
commands=0
bridge_send() {
  commands=$((commands + 1))
  echo "$*" >/data/bridge.ctl
}

# Hands the bridge one command and waits for it to be carried out.
bridge_do() {
  bridge_send "$@"
  for _ in $(seq 600); do
    grep -q "^usb_bridge: done $commands\$" /data/bridge.log && return 0
    sleep 0.05
  done
  echo "the bridge did not carry out: $*"
  return 1
}
