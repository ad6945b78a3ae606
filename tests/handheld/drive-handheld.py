#!/usr/bin/env python3
"""Plays the person at the emulated handheld: boots it, waits for the dialog at rest, taps
"Download DFI", reads the screen back mid-update, taps "Done" there and sees it drawn taken, reads
the screen back at the final box, taps OK, and checks that the tool ends by itself, the exit
status, the data flash and the markers. Then, with the gauge's driver absent, it answers the
readout's failure box and taps "Done" right after, as a hurried person does (this once crashed the
tool, and once lost the tap), a few times at different delays: Done is heard every time. With the gauge behind the emulated USB bridge, the bridge is then pulled
out with the dialog at rest: the readout's next refresh meets an adapter that is gone, the box
says the driver does not open, and the tool says on standard error that the adapter was
unplugged. The screens are compared with this machine's rendering of the same dialog
(render_reference), which also says where to tap."""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

WIDTH, HEIGHT = 720, 1280
# The console of Debian's kernel on the virt board, the cursor and blanking off.
KERNEL_ARGUMENTS = "console=ttyAMA0 panic=-1 loglevel=3 vt.global_cursor_default=0 consoleblank=0"
ROW_MARKER = " i =10 "
# Seconds between OK on the readout's failure box and Done, one tool run each: Done lands in the
# next failed read's 1 s pause, or just after it.
READOUT_DONE_DELAYS = (0.45, 0.6, 0.8, 1.0)
# How long after Done a tool still running is taken to have lost the tap.
DONE_HEARD_WITHIN = 60.0
# Seconds within which Done tapped mid-update is drawn taken (about a second on an idle machine; a
# loaded one draws the emulated board's screen far more slowly: this only detects a tap lost),
# how often the screen is read back meanwhile, and the part of the screen around Done that shows it.
DONE_DRAWN_WITHIN = 15.0
DONE_READ_BACK_EVERY = 0.25
DONE_AREA = (120, 40)
# The update's own pauses from the tap on Download DFI to its final box.
PAUSE_BUDGET = 35.2
# A row's pauses: 0.15 s in each of its five writes, then 0.05, 0.1 and 0.05 s of its own.
ROW_PAUSES = 0.95
# Seconds the touch panel's finger rests before it lifts (touch_panel.cpp): a button acts on the
# lift, so the update's time runs from then.
FINGER_REST = 0.12
# Seconds between two screens read back to time the final box: every READ_BACK_EVERY from a second
# before the pause budget is spent, every READ_BACK_FINELY from half a second before.
READ_BACK_EVERY = 0.2
READ_BACK_FINELY = 0.1


class Failure(Exception):
    pass


class Serial:
    """The guest's serial line: its console and trace in, taps out."""

    def __init__(self, path, log):
        self.socket = connect(path)
        self.log = log
        self.lines = []
        # When each line came, by this host's monotonic clock.
        self.arrivals = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            data = self.socket.recv(65536)
            if not data:
                break
            self.log.write(data)
            self.log.flush()
            pending += data
            *complete, pending = pending.split(b"\n")
            came = time.monotonic()
            with self.changed:
                self.lines += [line.decode(errors="replace").rstrip("\r") for line in complete]
                self.arrivals += [came] * len(complete)
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)
            self.changed.notify_all()

    def line_with(self, wanted):
        """The first line so far that contains `wanted`, or None."""
        with self.changed:
            return next((line for line in self.lines if line is not None and wanted in line), None)

    def wait_for(self, wanted, deadline):
        """The first line that starts with or contains `wanted`."""
        with self.changed:
            while True:
                for line in self.lines:
                    if line is None:
                        raise Failure(f"the guest stopped before {wanted.strip()!r}")
                    if wanted in line:
                        return line
                if not self.changed.wait(timeout=max(0.0, deadline - time.monotonic())):
                    raise Failure(f"no {wanted.strip()!r} on the serial line in time")

    def arrivals_of(self, wanted, start, end):
        """When the lines containing `wanted` came between `start` and `end`."""
        with self.changed:
            return [came for line, came in zip(self.lines, self.arrivals)
                    if line is not None and wanted in line and start <= came <= end]

    def send(self, text):
        self.socket.sendall(text.encode())


class Monitor:
    """QMP: the machine's own screen, read back."""

    def __init__(self, path):
        self.socket = connect(path)
        self.reader = self.socket.makefile("r")
        json.loads(self.reader.readline())
        self.execute("qmp_capabilities")

    def execute(self, command, **arguments):
        self.socket.sendall(json.dumps({"execute": command, "arguments": arguments}).encode())
        while True:
            answer = json.loads(self.reader.readline())
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise Failure(f"QMP {command}: {answer['error']}")

    def screendump(self, path, image_format="png"):
        self.execute("screendump", filename=path, format=image_format)


def connect(path, seconds=30):
    deadline = time.monotonic() + seconds
    while True:
        try:
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            client.connect(path)
            return client
        except OSError:
            client.close()
            if time.monotonic() > deadline:
                raise Failure(f"QEMU never opened {path}")
            time.sleep(0.1)


def compare_part(program, reference, screen, centre, size):
    """Whether the part of `screen` of `size` around `centre` shows what the reference shows there."""
    x, y = centre[0] - size[0] // 2, centre[1] - size[1] // 2
    result = subprocess.run([program, reference, screen, str(x), str(y), str(size[0]), str(size[1])],
                            capture_output=True, text=True)
    if result.returncode == 2:
        raise Failure(result.stderr.strip())
    return result.returncode == 0, result.stdout.strip()


def compare(program, reference, screen):
    result = subprocess.run([program, reference, screen], capture_output=True, text=True)
    if result.returncode == 2:
        raise Failure(result.stderr.strip())
    return result.returncode == 0, result.stdout.strip()


def tap_at(taps_file, name, deadline):
    """Where the reference tapped `name`, once it has got there."""
    while time.monotonic() < deadline:
        if os.path.exists(taps_file):
            for line in open(taps_file):
                fields = line.split()
                if len(fields) == 3 and fields[0] == name:
                    return int(fields[1]), int(fields[2])
        time.sleep(0.2)
    raise Failure(f"the reference never reached {name!r}")


def screen_name(args, moment):
    """handheld-MOMENT.png on linuxfb, handheld-eglfs-MOMENT.png on eglfs."""
    return "handheld-" + ("" if args.platform == "linuxfb" else args.platform + "-") + moment + ".png"


def screen_matching(monitor, args, reference, name, deadline):
    """Reads the screen back until it matches the reference; keeps the last one as `name`."""
    path = os.path.join(args.screenshots, name)
    said = "no screen read back"
    while time.monotonic() < deadline:
        monitor.screendump(path)
        matches, said = compare(args.compare, reference, path)
        if matches:
            print(f"{name}: matches {os.path.basename(reference)}: {said}")
            return
        time.sleep(1.5)
    raise Failure(f"{name} never matched {os.path.basename(reference)}: {said}")


def moment_matching(monitor, args, reference, since, deadline):
    """Seconds from `since` to the first screen that matches `reference`, and how finely that is
    known. From a second before the pause budget is spent, the screen is read back as an
    uncompressed PPM (see READ_BACK_EVERY), every tenth compared meanwhile; once one matches, the
    earlier ones find the first. A read-back holds up the guest while QEMU copies the screen, so
    they are kept few and cheap: back to back, PNG read-backs doubled the update's time."""
    time.sleep(max(0.0, since + PAUSE_BUDGET - 1.0 - time.monotonic()))
    folder = tempfile.mkdtemp(dir=args.work)
    dumps = []
    found = threading.Event()

    def check(path):
        if compare(args.compare, reference, path)[0]:
            found.set()

    try:
        while not found.is_set():
            if time.monotonic() > deadline:
                raise Failure(f"the screen never matched {os.path.basename(reference)}")
            path = os.path.join(folder, f"{len(dumps)}.ppm")
            asked = time.monotonic()
            monitor.screendump(path, "ppm")
            dumps.append((asked, path))
            if len(dumps) % 10 == 0:
                threading.Thread(target=check, args=(path,)).start()
            every = READ_BACK_FINELY if asked > since + PAUSE_BUDGET - 0.5 else READ_BACK_EVERY
            time.sleep(max(0.0, asked + every - time.monotonic()))
        # The box stays until it is answered: the screens match from the first that does.
        low, high = 0, len(dumps) - 1
        while not compare(args.compare, reference, dumps[high][1])[0]:
            high -= 1
        while low < high:
            middle = (low + high) // 2
            if compare(args.compare, reference, dumps[middle][1])[0]:
                high = middle
            else:
                low = middle + 1
        first = dumps[high][0]
        before = dumps[high - 1][0] if high > 0 else first
        return first - since, first - before
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def play(args, serial, monitor, reference_dir, readout_dir, pulled_dir):
    deadline = time.monotonic() + args.limit
    taps = os.path.join(reference_dir, "taps.txt")
    at_rest = os.path.join(reference_dir, "handheld-reference-at-rest.png")
    final_box = os.path.join(reference_dir, "handheld-reference-final-box.png")

    print(serial.wait_for("HANDHELD: framebuffer", deadline))
    print(serial.wait_for("HANDHELD: touchscreen", deadline))
    serial.wait_for("HANDHELD: dialog starting", deadline)
    started = time.monotonic()
    download = tap_at(taps, "download", deadline)
    screen_matching(monitor, args, at_rest, screen_name(args, "at-rest"), deadline)
    print(f"the dialog at rest {time.monotonic() - started:.1f} s after it started")

    serial.send("tap %d %d\n" % download)
    tapped = time.monotonic()
    serial.wait_for(ROW_MARKER, deadline)
    mid = os.path.join(args.screenshots, screen_name(args, "mid-update"))
    monitor.screendump(mid)
    matches, said = compare(args.compare, at_rest, mid)
    print(f"{os.path.basename(mid)} against the screen at rest: {said}")
    if matches:
        raise Failure("the screen mid-update matches the screen at rest: the comparison tells nothing")

    # Done tapped mid-update is heard at once: drawn pressed and disabled while the rows go on.
    done = tap_at(taps, "done", deadline)
    serial.send("tap %d %d\n" % done)
    done_tapped = time.monotonic()
    heard = os.path.join(args.screenshots, screen_name(args, "done-mid-update"))
    while True:
        monitor.screendump(heard)
        untouched, said = compare_part(args.compare, at_rest, heard, done, DONE_AREA)
        if not untouched or time.monotonic() > min(deadline, done_tapped + DONE_DRAWN_WITHIN):
            break
        time.sleep(DONE_READ_BACK_EVERY)
    print(f"Done {time.monotonic() - done_tapped:.1f} s after it was tapped mid-update, against Done at rest: "
          f"{said}")
    if untouched:
        raise Failure(f"Done tapped mid-update is drawn as at rest {DONE_DRAWN_WITHIN} s later: the tap was not heard")

    ok = tap_at(taps, "ok", deadline)
    lifted = tapped + FINGER_REST
    took, within = moment_matching(monitor, args, final_box, lifted, deadline)
    over = took - PAUSE_BUDGET
    print(f"the final box came {took:.2f} s after the finger lifted from Download DFI (read back {within:.2f} s "
          f"after the screen before it), {over:+.2f} s = {100 * over / PAUSE_BUDGET:+.1f} % beyond the "
          f"{PAUSE_BUDGET} s of pauses")
    # The trace's bus lines (-v) say where the rest goes: from the lift to the first request, and
    # from the last request's line (its write then waits 0.15 s to settle, and a read follows) to
    # the box on screen.
    requests = serial.arrivals_of("Dll write", tapped, lifted + took)
    if requests:
        print(f"the first request's trace line came {requests[0] - lifted:.2f} s after the lift, the last one "
              f"{lifted + took - requests[-1]:.2f} s before the box was read back")
    rows = serial.arrivals_of(" i =", tapped, lifted + took)
    if len(rows) > 1:
        print(f"a row took {(rows[-1] - rows[0]) / (len(rows) - 1):.4f} s against {ROW_PAUSES} s of pauses")
    screen_matching(monitor, args, final_box, screen_name(args, "final-box"), deadline)
    # OK on the final box, and the dialog closes: Done was heard mid-update.
    serial.send("tap %d %d\n" % ok)
    ended = time.monotonic()
    status = serial.wait_for("HANDHELD-UPDATE-EXIT=", min(deadline, ended + DONE_HEARD_WITHIN)).split("=", 1)[1]
    print(f"the tool ended {time.monotonic() - ended:.1f} s after OK on the final box, without a second Done")
    markers = serial.wait_for("HANDHELD-MARKERS:", deadline).split(":", 1)[1].split()
    data_flash = serial.wait_for("HANDHELD-DATA-FLASH:", deadline).split(":", 1)[1].strip()
    if status != "0":
        raise Failure(f"the tool ended with exit status {status}")
    if "OK_DFI_Download.txt" not in markers or "NG_DFI_Download.txt" in markers:
        raise Failure(f"the markers left are {markers}")
    image = open(args.image, "rb").read()[:1024]
    if bytes.fromhex(data_flash) != image:
        raise Failure("the gauge's data flash is not the image")
    print(f"exit status 0, markers {' '.join(markers)}, data flash equals {os.path.basename(args.image)}")

    readout_box = os.path.join(readout_dir, "handheld-reference-readout-box.png")
    readout_taps = os.path.join(readout_dir, "taps.txt")

    def answer_box_then_done(delay, name, exit_line):
        """OK on the readout's box, then Done `delay` s later, as a hurried person does: Done is
        heard the first time, in the next failed read's pause or after it."""
        screen_matching(monitor, args, readout_box, screen_name(args, name), deadline)
        serial.send("tap %d %d\n" % tap_at(readout_taps, "ok", deadline))
        time.sleep(delay)
        serial.send("tap %d %d\n" % tap_at(readout_taps, "done", deadline))
        tapped = time.monotonic()
        while time.monotonic() < min(deadline, tapped + DONE_HEARD_WITHIN):
            ended = serial.line_with(exit_line)
            if ended is not None:
                print(f"Done was heard {time.monotonic() - tapped:.1f} s after the tap")
                return ended.split("=", 1)[1]
            time.sleep(0.5)
        raise Failure(f"Done tapped {delay} s after OK was not heard within {DONE_HEARD_WITHIN} s")

    for run, delay in enumerate(READOUT_DONE_DELAYS, 1):
        serial.wait_for(f"HANDHELD: readout run {run} starting", deadline)
        status = answer_box_then_done(delay, "readout-box", f"HANDHELD-READOUT-EXIT-{run}=")
        if status != "0":
            raise Failure(f"OK on the readout's box, then Done {delay} s later: exit status {status}")
        print(f"OK on the readout's box, then Done {delay} s later: exit status 0")

    if args.bus == "cp2112":
        serial.wait_for("HANDHELD: at-rest run starting", deadline)
        serial.wait_for("HANDHELD: pulled out at rest", deadline)
        print(serial.wait_for("the adapter was unplugged", deadline).strip())
        readout_box = os.path.join(pulled_dir, "handheld-reference-readout-box.png")
        status = answer_box_then_done(READOUT_DONE_DELAYS[0], "pulled-at-rest", "HANDHELD-AT-REST-EXIT=")
        if status != "0":
            raise Failure(f"pulled out at rest, the box answered and Done tapped: exit status {status}")
        print("pulled out at rest: the readout's box, then Done: exit status 0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", choices=("linuxfb", "eglfs"), default="linuxfb")
    parser.add_argument("--bus", choices=("sim", "cp2112"), default="sim")
    for option in ("kernel", "initramfs", "work", "screenshots", "render-reference", "compare", "image"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--limit", type=int, default=1800)
    args = parser.parse_args()

    reference_dir = os.path.join(args.work, "reference")
    readout_dir = os.path.join(args.work, "reference-readout")
    # Behind the bridge the gauge is a real one to the tool: no emulated gauge's band or title.
    real = ["as-a-real-battery"] if args.bus == "cp2112" else []
    drawn = [(reference_dir, real), (readout_dir, ["readout-box"])]
    pulled_dir = os.path.join(args.work, "reference-pulled")
    if args.bus == "cp2112":
        drawn.append((pulled_dir, ["readout-box", *real]))
    references = [subprocess.Popen(
        [args.render_reference, folder, os.path.join(folder, "root"), os.path.join(folder, "sim-gauge.json"), *mode],
        stdout=open(os.path.join(folder, "stdout.log"), "w"),
        stderr=open(os.path.join(folder, "stderr.log"), "w")) for folder, mode in drawn]

    serial_path = os.path.join(args.work, "serial.sock")
    qmp_path = os.path.join(args.work, "qmp.sock")
    qemu = subprocess.Popen([
        "qemu-system-arm", "-M", "virt", "-cpu", "cortex-a15", "-smp", "2", "-accel", "tcg,thread=multi",
        "-m", "2048" if args.platform == "eglfs" else "1024", "-nic", "none", "-display", "none", "-monitor", "none", "-no-reboot",
        "-kernel", args.kernel, "-initrd", args.initramfs, "-append", f"{KERNEL_ARGUMENTS} platform={args.platform} bus={args.bus} readout_runs={len(READOUT_DONE_DELAYS)}",
        # The GPU driver takes only modern virtio devices; QEMU's virtio-mmio is legacy by default.
        "-global", "virtio-mmio.force-legacy=false",
        # Without EDID the display names no size of its own (QEMU's says 100 DPI), and the guest
        # pins it to 96 DPI.
        "-device", f"virtio-gpu-device,xres={WIDTH},yres={HEIGHT},edid=off",
        "-chardev", f"socket,id=serial,path={serial_path},server=on,wait=on", "-serial", "chardev:serial",
        "-qmp", f"unix:{qmp_path},server=on,wait=off"])
    started = time.monotonic()
    status = 1
    try:
        serial = Serial(serial_path, open(os.path.join(args.work, "console.log"), "wb"))
        monitor = Monitor(qmp_path)
        play(args, serial, monitor, reference_dir, readout_dir, pulled_dir)
        qemu.wait(timeout=60)
        status = 0
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"handheld test: {failure}", file=sys.stderr)
        log = open(os.path.join(args.work, "console.log"), errors="replace").read().splitlines()
        print("\n".join(line for line in log[-40:] if "Dll write" not in line), file=sys.stderr)
        for folder, _ in drawn:
            print("the reference's own output:", open(os.path.join(folder, "stderr.log")).read(), file=sys.stderr)
    finally:
        qemu.kill()
        qemu.wait()
        for reference in references:
            reference.kill()
            reference.wait()
    print(f"handheld test: {'passed' if status == 0 else 'failed'} after {time.monotonic() - started:.0f} s")
    return status


if __name__ == "__main__":
    sys.exit(main())
