// Runs inside the guest: a USB-to-I2C bridge made through /dev/uhid, so that the kernel binds its
// own driver for the chip to it, with the emulated gauge behind it. The bridge stays plugged in
// across cases; the guest's script drives it through the control FIFO, one command a line:
//   load [FAULT...]   the gauge from the state file anew, with these faults (bridged_gauge.h)
//   save              the gauge's state written back to the state file
//   replug            pulled out and plugged in again (a chip's revision is read at its probe)
//   pull              pulled out, until
//   plug              plugged in again
// Each command is acknowledged on stdout as "usb_bridge: done N", N counting from 1. A fault
// "unplug_at=N" pulls the bridge out at the Nth transaction, unanswered, and plugs it in again
// once the kernel has let go of it (the gauge keeps its state, as a battery does). SIGTERM saves
// the gauge and ends the bridge.
//
// usage: usb_bridge cp2112|mcp2221 STATE_FILE CONTROL_FIFO
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kernel/bridge/cp2112.h"
#include "tests/kernel/bridge/mcp2221.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void say(const std::string& line) {
  std::printf("usb_bridge: %s\n", line.c_str());
  std::fflush(stdout);
}

void pullOutAndPlugIn(UhidDevice& device, BridgeChip& chip) {
  device.destroy();
  say("pulled out");
  usleep(500 * 1000);
  chip.restart();
  if (device.create(chip.identity())) say("plugged in again");
}

// One command from the control FIFO; false when it was not understood.
bool carryOut(const std::string& line, UhidDevice& device, BridgeChip& chip, BridgedGauge& gauge) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  std::vector<std::string> rest;
  for (std::string word; words >> word;) rest.push_back(word);
  std::string error;
  if (command == "load") {
    BridgeFaults faults;
    if (!faults.parse(rest)) return false;
    if (!gauge.load(faults, error)) say(error);
    chip.restart();
    return true;
  }
  if (command == "save") {
    if (!gauge.save(error)) say(error);
    return true;
  }
  if (command == "replug") {
    pullOutAndPlugIn(device, chip);
    return true;
  }
  if (command == "pull") {
    device.destroy();
    say("pulled out");
    return true;
  }
  if (command == "plug") {
    chip.restart();
    if (device.create(chip.identity())) say("plugged in again");
    return true;
  }
  return false;
}

void answer(const uhid_event& event, UhidDevice& device, BridgeChip& chip) {
  switch (event.type) {
    case UHID_OUTPUT:
      chip.onOutput({event.u.output.data, event.u.output.size});
      break;
    case UHID_GET_REPORT:
      device.replyGetReport(event.u.get_report.id, chip.feature(event.u.get_report.rnum));
      break;
    case UHID_SET_REPORT:
      device.replySetReport(event.u.set_report.id, chip.setsFeature(event.u.set_report.rnum));
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  if (kind != "cp2112" && kind != "mcp2221") {
    std::fprintf(stderr, "usage: usb_bridge cp2112|mcp2221 STATE_FILE CONTROL_FIFO\n");
    return 2;
  }
  // Read and write, so that the FIFO never reads as ended between two writers.
  const int control = open(argv[3], O_RDWR | O_NONBLOCK | O_CLOEXEC);
  UhidDevice device;
  BridgedGauge gauge(argv[2]);
  std::unique_ptr<BridgeChip> chip;
  if (kind == "cp2112")
    chip = std::make_unique<Cp2112>(device, gauge);
  else
    chip = std::make_unique<Mcp2221>(device, gauge);
  if (control < 0 || !device.valid() || !device.create(chip->identity())) {
    std::perror("usb_bridge: the control FIFO or /dev/uhid");
    return 1;
  }
  // A chip answers within microseconds and the CP2112's driver gives up after 50 ms: the bridge
  // runs ahead of everything else in the guest, so that the tool's own work there never makes it
  // late.
  sched_param priority{};
  priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) std::perror("usb_bridge: real-time priority");
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  say(kind + " made");
  long commands = 0;
  std::string pending;
  while (g_stop == 0) {
    pollfd waiting[] = {{device.fd(), POLLIN, 0}, {control, POLLIN, 0}};
    if (poll(waiting, 2, 200) <= 0) continue;
    if ((waiting[0].revents & POLLIN) != 0) {
      uhid_event event{};
      if (read(device.fd(), &event, sizeof event) > 0) answer(event, device, *chip);
      if (gauge.pullDue()) {
        gauge.pulled();
        pullOutAndPlugIn(device, *chip);
      }
    }
    if ((waiting[1].revents & POLLIN) != 0) {
      char buffer[256];
      const ssize_t got = read(control, buffer, sizeof buffer);
      if (got > 0) pending.append(buffer, static_cast<std::size_t>(got));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!carryOut(line, device, *chip, gauge)) say("not understood: " + line);
        say("done " + std::to_string(++commands));
      }
    }
  }
  device.destroy();
  std::string error;
  if (!gauge.save(error)) {
    std::fprintf(stderr, "usb_bridge: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
