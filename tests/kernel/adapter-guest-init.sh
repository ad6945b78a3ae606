#!/bin/busybox sh
# The guest's first process: loads uhid, the CP2112's driver and i2c-dev, then runs each case on a
# bridge made afresh (so on a new /dev/i2c-N): the tool through the kernel's driver for the chip,
# its exit status, and what it left on the gauge and in the bus log. One line per case.
/bin/busybox mkdir -p /proc /sys /dev /tmp /run
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

finish() {
  echo "ADAPTER-EXIT=$1"
  poweroff -f
}

for module in $(cat /modules/order); do
  insmod "/modules/$module.ko" || finish 10
done
export HOME=/data XDG_RUNTIME_DIR=/run
: >/data/config
failures=0

# The bridge's i2c-dev node, once the kernel's driver has bound to it and made its adapter.
adapter_of_bridge() {
  for _ in $(seq 100); do
    for entry in /sys/class/i2c-dev/i2c-*; do
      case "$(cat "$entry/name" 2>/dev/null)" in
        "CP2112 SMBus Bridge"*) [ -c "/dev/${entry##*/}" ] && echo "/dev/${entry##*/}" && return 0 ;;
      esac
    done
    sleep 0.1
  done
  return 1
}

# Seconds since boot, to the hundredth.
now() { cut -d ' ' -f 1 /proc/uptime; }

data_flash() {
  grep -o '"data_flash": *"[0-9a-fA-F]*"' /data/gauge.json | grep -o '[0-9a-fA-F]\{2048\}' | tr 'A-F' 'a-f'
}

# case NAME EXPECTED_STATUS GAUGE_STATE BRIDGE_FAULTS WANTED_OUTPUT TOOL_OPTION...
case_() {
  name=$1 expected=$2 state=$3 faults=$4 wanted=$5
  shift 5
  rm -rf /data/root /data/bus.log
  mkdir -p /data/root
  cp -r /images/DFI /data/root/DFI
  printf '%s\n' "$state" >/data/gauge.json
  # shellcheck disable=SC2086
  /usb_bridge cp2112 /data/gauge.json $faults >/data/bridge.log 2>&1 &
  bridge=$!
  adapter=$(adapter_of_bridge) || { echo "case $name: FAILED, no adapter"; cat /data/bridge.log; failures=$((failures + 1)); return; }
  # By its name, as i2c-tools take one, where the case asks.
  bus=$adapter
  [ -n "${by_name:-}" ] && bus=$(cat "/sys/class/i2c-dev/${adapter#/dev/}/name")
  started=$(now)
  BATTERY_DFI_FULL_ACCESS_KEY="${key:-0x1234 0x5678}" /battery-dfi-update --bus "$bus" --root /data/root \
    --config /data/config --operator auto --bus-log /data/bus.log --syslog-socket /data/no-log "$@" \
    >/data/out.log 2>&1
  status=$?
  took=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  kill -TERM "$bridge"
  wait "$bridge"
  said=$(cat /data/out.log)
  verdict=ok
  [ "$status" = "$expected" ] || verdict="FAILED, exit status $status, not $expected"
  case "$said" in *"$wanted"*) ;; *) verdict="FAILED, the tool did not say \"$wanted\"" ;; esac
  # The transfers went as plain I2C messages through the chip's driver: write-then-read lines.
  grep -q '^w1@0x55 0x.. r2' /data/bus.log || verdict="FAILED, no plain-I2C read in the bus log"
  if [ "$name" = healthy ]; then
    image=$(hexdump -v -e '/1 "%02x"' /data/root/DFI/QOV_R5_FW130_MP.dfi | cut -c1-2048)
    [ "$(data_flash)" = "$image" ] || verdict="FAILED, the data flash is not the image"
  fi
  echo "case $name on $adapter: $verdict (exit status $status)"
  grep -m 1 "$adapter" /data/out.log | sed 's/^/  said: /'
  if [ "$verdict" != ok ]; then
    failures=$((failures + 1))
    sed 's/^/  /' /data/out.log | tail -n 20
    tail -n 5 /data/bus.log | sed 's/^/  /'
  fi
}

# bench/adapter-timing: the same whole update on the real clock through the bridge, then on
# --bus sim, one after the other.
if [ "${cases:-all}" = timing ]; then
  case_ healthy 0 '{"current_mA": 30}' "" "success"
  through_bridge=$took
  rm -rf /data/root && mkdir -p /data/root && cp -r /images/DFI /data/root/DFI
  printf '{"current_mA": 30}\n' >/data/sim.json
  started=$(now)
  BATTERY_DFI_FULL_ACCESS_KEY="0x1234 0x5678" /battery-dfi-update --bus sim --sim-state /data/sim.json \
    --root /data/root --config /data/config --operator auto --syslog-socket /data/no-log >/data/out.log 2>&1
  on_sim=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  echo "timing the tool's whole update: through the cp2112 $through_bridge s, on --bus sim $on_sim s"
  finish "$failures"
fi

case_ healthy 0 '{"current_mA": 30}' "" "success"
by_name=1
case_ check-by-name 0 '{"current_mA": 30}' "" "an update can start" --check
by_name=
key="0x1111 0x2222"
case_ wrong-key 1 '{"current_mA": 30}' "" "fail"
key=
case_ refused-row 1 '{"current_mA": 30, "faults": {"refuse_rows": [5]}}' "" "fail"
# The chip's driver reports an address NACK and a bus timeout alike, as ETIMEDOUT.
case_ adapter-nack 1 '{"current_mA": 30}' "nack_at=6" "ETIMEDOUT (Connection timed out): the bus is stuck"
case_ adapter-timeout 1 '{"current_mA": 30}' "timeout_at=6" "ETIMEDOUT (Connection timed out): the bus is stuck"
# Pulled out before the key: the run ends saying so, the battery still in normal mode.
case_ unplugged-before-the-key 1 '{"current_mA": 30}' "unplug_at=3" "the adapter was unplugged"

# The bridge pulled out mid-update with the battery in ROM mode, then plugged in again: the run
# ends saying so, and the next one, on the new adapter, finishes the battery.
rm -rf /data/root && mkdir -p /data/root && cp -r /images/DFI /data/root/DFI
printf '{"current_mA": 30}\n' >/data/gauge.json
/usb_bridge cp2112 /data/gauge.json unplug_at=40 >/data/bridge.log 2>&1 &
bridge=$!
verdict=ok
first=$(adapter_of_bridge) || verdict="FAILED, no adapter"
BATTERY_DFI_FULL_ACCESS_KEY="0x1234 0x5678" /battery-dfi-update --bus "$first" --root /data/root --config /data/config \
  --operator auto --syslog-socket /data/no-log >/data/out.log 2>&1
pulled=$?
for _ in $(seq 50); do grep -q "plugged in again" /data/bridge.log && break; sleep 0.1; done
second=$(adapter_of_bridge) || verdict="FAILED, no adapter after plugging in again"
BATTERY_DFI_FULL_ACCESS_KEY="0x1234 0x5678" /battery-dfi-update --bus "$second" --root /data/root --config /data/config \
  --operator auto --syslog-socket /data/no-log >/data/resumed.log 2>&1
resumed=$?
kill -TERM "$bridge"
wait "$bridge"
[ "$pulled" = 1 ] || verdict="FAILED, the run the bridge was pulled from ended with $pulled, not 1"
grep -q "unplugged" /data/out.log || verdict="FAILED, the run did not say the adapter was unplugged"
[ "$resumed" = 0 ] || verdict="FAILED, the next run ended with $resumed, not 0"
image=$(hexdump -v -e '/1 "%02x"' /data/root/DFI/QOV_R5_FW130_MP.dfi | cut -c1-2048)
[ "$(data_flash)" = "$image" ] || verdict="FAILED, the data flash is not the image"
echo "case unplugged-in-rom-mode on $first then $second: $verdict (exit status $pulled, then $resumed)"
grep -m 1 "unplugged" /data/out.log | sed 's/^/  said: /'
grep -m 1 -i "resum" /data/resumed.log | sed 's/^/  then: /'
if [ "$verdict" != ok ]; then
  failures=$((failures + 1))
  sed 's/^/  /' /data/out.log | tail -n 12
  sed 's/^/  /' /data/resumed.log | tail -n 12
  sed 's/^/  /' /data/bridge.log
fi
finish "$failures"
