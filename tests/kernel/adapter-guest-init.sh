#!/bin/busybox sh
# The guest's first process: loads uhid, the bridges' drivers and i2c-dev, plugs in the bridge the
# kernel command line names (chip=cp2112 or chip=mcp2221) and runs the cases it names through it
# (cases=updates, faults or timing): the tool through the kernel's driver for the chip, its exit
# status, and what it left on the gauge and in the bus log. One line per case.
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
  # i2c-stub is loaded by the case that needs it, to take an adapter number.
  [ "$module" = i2c-stub ] && continue
  insmod "/modules/$module.ko" || finish 10
done
export HOME=/data XDG_RUNTIME_DIR=/run
: >/data/config
failures=0
chip=${chip:-cp2112}
. /bridge-control.sh

# Seconds since boot, to the hundredth.
now() { cut -d ' ' -f 1 /proc/uptime; }

data_flash() {
  grep -o '"data_flash": *"[0-9a-fA-F]*"' /data/gauge.json | grep -o '[0-9a-fA-F]\{2048\}' | tr 'A-F' 'a-f'
}

image_flash() { hexdump -v -e '/1 "%02x"' /data/root/DFI/QOV_R5_FW130_MP.dfi | cut -c1-2048; }

fresh_root() {
  rm -rf /data/root /data/bus.log
  mkdir -p /data/root
  cp -r /images/DFI /data/root/DFI
}

run_tool() {
  BATTERY_DFI_FULL_ACCESS_KEY="${key:-0x1234 0x5678}" /battery-dfi-update --root /data/root \
    --config /data/config --operator auto --syslog-socket /data/no-log "$@"
}

# case NAME EXPECTED_STATUS GAUGE_STATE BRIDGE_FAULTS WANTED_OUTPUT TOOL_OPTION...
case_() {
  name=$1 expected=$2 state=$3 faults=$4 wanted=$5
  shift 5
  fresh_root
  printf '%s\n' "$state" >/data/gauge.json
  # shellcheck disable=SC2086
  bridge_do load $faults || { failures=$((failures + 1)); return; }
  adapter=$(adapter_of_bridge) || { echo "case $name: FAILED, no adapter"; no_adapter; failures=$((failures + 1)); return; }
  # By its name, as i2c-tools take one, where the case asks.
  bus=$adapter
  [ -n "${by_name:-}" ] && bus=$(cat "/sys/class/i2c-dev/${adapter#/dev/}/name")
  started=$(now)
  run_tool --bus "$bus" --bus-log /data/bus.log "$@" >/data/out.log 2>&1
  status=$?
  took=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  bridge_do save
  said=$(cat /data/out.log)
  verdict=ok
  [ "$status" = "$expected" ] || verdict="FAILED, exit status $status, not $expected"
  case "$said" in *"$wanted"*) ;; *) verdict="FAILED, the tool did not say \"$wanted\"" ;; esac
  # The transfers went as plain I2C messages through the chip's driver: write-then-read lines.
  grep -q '^w1@0x55 0x.. r2' /data/bus.log || verdict="FAILED, no plain-I2C read in the bus log"
  # A failing adapter's errno is in the bus log too.
  if [ -n "${logged:-}" ] && ! grep -q -- "-> fail ($logged)" /data/bus.log; then
    verdict="FAILED, the bus log does not name $logged"
  fi
  # Said once, with the trace on too (-v echoes what the host notes).
  if [ -n "${once:-}" ] && [ "$(grep -c "$once" /data/out.log)" != 1 ]; then
    verdict="FAILED, \"$once\" was said $(grep -c "$once" /data/out.log) times"
  fi
  if [ "$name" = healthy ] && [ "$(data_flash)" != "$(image_flash)" ]; then
    verdict="FAILED, the data flash is not the image"
  fi
  echo "case $name on $adapter: $verdict (exit status $status, $took s)"
  grep -m 1 "$adapter" /data/out.log | sed 's/^/  said: /'
  if [ "$verdict" != ok ]; then
    failures=$((failures + 1))
    sed 's/^/  /' /data/out.log | tail -n 20
    tail -n 5 /data/bus.log | sed 's/^/  /'
  fi
}

: >/data/gauge.json
plug_in_bridge /data/gauge.json || finish 11

# bench/adapter-timing: the same whole update on the real clock through the bridge, then on
# --bus sim, one after the other.
if [ "${cases:-}" = timing ]; then
  case_ healthy 0 '{"current_mA": 30}' "" "success"
  through_bridge=$took
  fresh_root
  printf '{"current_mA": 30}\n' >/data/sim.json
  started=$(now)
  run_tool --bus sim --sim-state /data/sim.json >/data/out.log 2>&1
  on_sim=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  echo "timing the tool's whole update: through the $chip $through_bridge s, on --bus sim $on_sim s"
  finish "$failures"
fi

# What each chip's driver makes of an address NACK: the CP2112's reports it as a timeout.
case $chip in
  cp2112) nack_said="ETIMEDOUT (Connection timed out): the bus is stuck" nack_errno=ETIMEDOUT ;;
  mcp2221) nack_said="ENXIO (No such device or address): the gauge did not answer" nack_errno=ENXIO ;;
esac

# Whole updates, and the gauge or the adapter refusing a part of one.
updates() {
  case_ healthy 0 '{"current_mA": 30}' "" "success"
  by_name=1
  case_ check-by-name 0 '{"current_mA": 30}' "" "an update can start" --check
  by_name=
  key="0x1111 0x2222"
  case_ wrong-key 1 '{"current_mA": 30}' "" "fail"
  key=
  case_ refused-row 1 '{"current_mA": 30, "faults": {"refuse_rows": [5]}}' "" "fail"
  logged=$nack_errno
  case_ adapter-nack 1 '{"current_mA": 30}' "nack_at=6" "$nack_said"
  logged=
  # A CP2112 of the first revision has no repeated start: its driver refuses the write-then-read
  # that every gauge read is, and the tool says the adapter cannot do it. The revision is read
  # when the driver binds, so the bridge is plugged in anew.
  if [ "$chip" = cp2112 ]; then
    bridge_do load first_revision && bridge_do replug
    logged=EOPNOTSUPP
    case_ first-revision 1 '{"current_mA": 30}' "first_revision" "the adapter cannot do this transfer"
    logged=
    bridge_do load && bridge_do replug
  fi
  replugged_elsewhere
}

# By what survives a replug: the bridge is pulled out, another adapter takes its number meanwhile,
# and it is plugged in again under a new node; its serial number and port still find it.
replugged_elsewhere() {
  if [ ! -e /modules/i2c-stub.ko ]; then
    echo "case replugged-elsewhere: skipped, this kernel has no i2c-stub to take the bridge's number"
    return
  fi
  verdict=ok
  fresh_root
  printf '{"current_mA": 30}\n' >/data/gauge.json
  bridge_do load || finish 12
  before=$(adapter_of_bridge) || verdict="FAILED, no adapter"
  /battery-dfi-update --list-adapters >/data/listed.log 2>&1 || verdict="FAILED, --list-adapters did not exit 0"
  grep -q "$(printf '^%s\t.*\tBDU-BRIDGE-0001\tusb-0000:00:14.0-2/input0$' "$before")" /data/listed.log ||
    verdict="FAILED, --list-adapters does not show the bridge's serial number and port"
  sed 's/^/  listed: /' /data/listed.log
  bridge_do pull
  insmod /modules/i2c-stub.ko chip_addr=0x50 || verdict="FAILED, i2c-stub did not load"
  bridge_do plug
  after=$(adapter_of_bridge) || verdict="FAILED, no adapter after plugging in again"
  [ "$after" != "$before" ] || verdict="FAILED, the node did not move ($before)"
  for form in serial:BDU-BRIDGE-0001 port:usb-0000:00:14.0-2/input0; do
    run_tool --bus "$form" --check >/data/out.log 2>&1
    status=$?
    [ "$status" = 0 ] || verdict="FAILED, --check --bus $form ended with $status, not 0"
    grep -q "an update can start" /data/out.log || verdict="FAILED, --check --bus $form did not reach the gauge"
  done
  rmmod i2c_stub
  echo "case replugged-elsewhere on $before then $after: $verdict"
  if [ "$verdict" != ok ]; then
    failures=$((failures + 1))
    sed 's/^/  /' /data/listed.log /data/out.log | tail -n 12
  fi
}

# A stuck bus, and the bridge pulled out.
faults() {
  logged=ETIMEDOUT once="a transfer failed with ETIMEDOUT"
  case_ adapter-timeout 1 '{"current_mA": 30}' "timeout_at=6" "ETIMEDOUT (Connection timed out): the bus is stuck" -v
  logged= once=
  # Pulled out before the key: the run ends saying so, the battery still in normal mode.
  case_ unplugged-before-the-key 1 '{"current_mA": 30}' "unplug_at=3" "the adapter was unplugged"

  # Pulled out at a moment of an update, then plugged in again: the run ends naming the pull and
  # where it left the battery, the key reaches no output, a record stands only where the battery
  # may be in ROM mode, and the next run, on the new adapter, finishes it.
  pulled_at key-first-word 5 "before the ROM-mode subcommand" 0
  pulled_at key-second-word 6 "before the ROM-mode subcommand" 0
  pulled_at rom-mode 40 "which resumes it" 1
  pulled_at impedance-track-enable 209 "after the battery left ROM mode" 0
}

# pulled_at NAME TRANSACTION WANTED_CAUSE RECORDS_LEFT
pulled_at() {
  name=$1 at=$2 wanted=$3 records=$4
  fresh_root
  printf '{"current_mA": 30}\n' >/data/gauge.json
  bridge_do load "unplug_at=$at" || finish 12
  verdict=ok
  first=$(adapter_of_bridge) || verdict="FAILED, no adapter"
  run_tool --bus "$first" --bus-log /data/bus.log >/data/out.log 2>&1
  pulled=$?
  left=$(ls /data/root/DFI/Interrupted 2>/dev/null | grep -c '\.rec$')
  second=$(adapter_of_bridge) || verdict="FAILED, no adapter after plugging in again"
  run_tool --bus "$second" >/data/resumed.log 2>&1
  resumed=$?
  bridge_do save
  [ "$pulled" = 1 ] || verdict="FAILED, the run the bridge was pulled from ended with $pulled, not 1"
  grep -q "result: .*the adapter was unplugged.*$wanted" /data/out.log ||
    verdict="FAILED, the result did not say the adapter was unplugged, $wanted"
  if grep -q -e '0x34 0x12' -e '0x78 0x56' /data/bus.log; then verdict="FAILED, the key is in the bus log"; fi
  [ "$left" = "$records" ] || verdict="FAILED, $left records stood after the pull, not $records"
  [ "$resumed" = 0 ] || verdict="FAILED, the next run ended with $resumed, not 0"
  if [ "$records" = 1 ] && ! grep -q "no answer at the normal address: the battery is in ROM mode" /data/resumed.log; then
    verdict="FAILED, the resume did not say the silence at the normal address was ROM mode"
  fi
  if grep -q "the bus is stuck\|the gauge did not answer (no ack" /data/resumed.log; then
    verdict="FAILED, the resume blamed the bus for the ROM mode's silence"
  fi
  [ "$(data_flash)" = "$(image_flash)" ] || verdict="FAILED, the data flash is not the image"
  echo "case unplugged-at-$name on $first then $second: $verdict (exit status $pulled, then $resumed)"
  grep -m 1 "^result" /data/out.log | sed 's/^/  said: /'
  grep -m 1 -i "resum\|ROM mode" /data/resumed.log | sed 's/^/  then: /'
  if [ "$verdict" != ok ]; then
    failures=$((failures + 1))
    grep -v '^progress\|^box' /data/out.log | sed 's/^/  /' | tail -n 12
    grep -v '^progress' /data/resumed.log | sed 's/^/  /' | tail -n 12
    tail -n 8 /data/bus.log | sed 's/^/  /'
  fi
}

case ${cases:-updates} in
  updates) updates ;;
  faults) faults ;;
  *) echo "no such cases: $cases"; failures=1 ;;
esac
kill -TERM "$bridge"
wait "$bridge"
finish "$failures"
