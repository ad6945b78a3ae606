// Runs inside the guest: a USB-to-I2C bridge made through /dev/uhid, so that the kernel binds its
// own driver for the chip to it, with the emulated gauge behind it. Only the CP2112's reports
// that its kernel driver uses are answered: the version, SMBus configuration and lock byte
// features; the write, write-read, force-read, transfer status and cancel reports. Each I2C
// transaction goes to the gauge model of the state file, which takes the gauge's state at the end
// (SIGTERM). Adapter faults from the arguments: "nack_at=N" answers the Nth transaction and every
// later one with an address NACK, "timeout_at=N" with a bus timeout; "unplug_at=N" pulls the
// bridge out at the Nth transaction, unanswered, and plugs it in again once the kernel has let go
// of it (the gauge keeps its state, as a battery does).
//
// usage: usb_bridge cp2112 STATE_FILE [nack_at=N] [timeout_at=N] [unplug_at=N]
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "drivers/sim/sim_gauge.h"
#include "platform/host/clock.h"

namespace {

constexpr std::uint32_t kVendor = 0x10C4;  // the chip maker's USB vendor id
constexpr std::uint32_t kProduct = 0xEA90;
constexpr std::size_t kReportSize = 64;

// Report ids of the chip's HID interface.
enum Report : std::uint8_t {
  kVersion = 0x05,
  kSmbusConfig = 0x06,
  kReadRequest = 0x10,
  kWriteReadRequest = 0x11,
  kForceRead = 0x12,
  kReadResponse = 0x13,
  kWriteRequest = 0x14,
  kStatusRequest = 0x15,
  kStatusResponse = 0x16,
  kCancel = 0x17,
  kLockByte = 0x20,
};

enum Status0 : std::uint8_t { kIdle = 0x00, kComplete = 0x02, kError = 0x03 };
enum Status1 : std::uint8_t { kTimeoutNack = 0x00, kTimeoutBus = 0x01, kSucceeded = 0x05 };

// A vendor-defined collection in which each report id holds 63 bytes: inputs 0x13 and 0x16 (the
// kernel drops input reports it was not told of), outputs, and the features the driver reads.
std::vector<std::uint8_t> reportDescriptor() {
  std::vector<std::uint8_t> d = {0x06, 0x00, 0xFF,  // usage page (vendor defined)
                                 0x09, 0x01,        // usage 1
                                 0xA1, 0x01,        // collection (application)
                                 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F};  // bytes, 63
  const auto add = [&d](std::uint8_t id, std::uint8_t main) {
    d.insert(d.end(), {0x85, id, 0x09, 0x01, main, 0x02});
  };
  for (std::uint8_t id : {kReadResponse, kStatusResponse}) add(id, 0x81);  // input
  for (std::uint8_t id :
       {kReadRequest, kWriteReadRequest, kForceRead, kWriteRequest, kStatusRequest, kCancel})
    add(id, 0x91);                                                            // output
  for (std::uint8_t id : {kVersion, kSmbusConfig, kLockByte}) add(id, 0xB1);  // feature
  d.push_back(0xC0);                                                          // end collection
  return d;
}

volatile std::sig_atomic_t g_stop = 0;

struct Faults {
  long nackAt = 0;
  long timeoutAt = 0;
  long unplugAt = 0;
};

class Cp2112 {
 public:
  Cp2112(int fd, drivers::sim::SimGauge& gauge, Faults faults) : fd_(fd), gauge_(gauge), faults_(faults) {}

  void onOutput(std::span<const std::uint8_t> report) {
    if (report.empty()) return;
    switch (report[0]) {
      case kWriteRequest:
        if (report.size() >= 3)
          transact(report[1], report.subspan(3, std::min<std::size_t>(report[2], report.size() - 3)), 0);
        break;
      case kWriteReadRequest:
        if (report.size() >= 5) {
          const std::size_t length = (report[2] << 8) | report[3];
          transact(report[1], report.subspan(5, std::min<std::size_t>(report[4], report.size() - 5)), length);
        }
        break;
      case kReadRequest:
        // A read with no register first: the gauge's interface has none.
        status0_ = kError;
        status1_ = kTimeoutNack;
        break;
      case kStatusRequest:
        sendStatus();
        break;
      case kForceRead:
        sendReadData(report.size() >= 3 ? (report[1] << 8) | report[2] : 0);
        break;
      case kCancel:
        status0_ = kIdle;
        readData_.clear();
        break;
      default:
        break;
    }
  }

  // Whether the bridge is to be pulled out now; asked after each report.
  bool unplugDue() const { return faults_.unplugAt > 0 && transactions_ == faults_.unplugAt && !unplugged_; }
  void unplugged() { unplugged_ = true; }

  std::vector<std::uint8_t> feature(std::uint8_t id) const {
    switch (id) {
      case kVersion:
        return {kVersion, 0x0C, 0x02};  // part number, version: write-read needs above 1
      case kSmbusConfig:
        return {kSmbusConfig, 0x00, 0x01, 0x86, 0xA0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
      case kLockByte:
        return {kLockByte, 0xFF};
      default:
        return {};
    }
  }

 private:
  // One I2C transaction: `wrote` to the 7-bit address in `address`'s upper bits, then `readLength`
  // bytes read after a repeated start.
  void transact(std::uint8_t address, std::span<const std::uint8_t> wrote, std::size_t readLength) {
    ++transactions_;
    readData_.clear();
    if (unplugDue()) return;
    const bool nack = faults_.nackAt > 0 && transactions_ >= faults_.nackAt;
    const bool stuck = faults_.timeoutAt > 0 && transactions_ >= faults_.timeoutAt;
    bool answered = false;
    if (!nack && !stuck && !wrote.empty()) {
      if (readLength == 0) {
        answered = gauge_.write(address, wrote[0], wrote.subspan(1));
      } else {
        readData_.resize(readLength);
        answered = gauge_.read(address, wrote[0], readData_);
      }
    }
    status0_ = answered ? kComplete : kError;
    status1_ = answered ? kSucceeded : stuck ? kTimeoutBus : kTimeoutNack;
    length_ = answered ? (readLength == 0 ? wrote.size() : readLength) : 0;
    if (!answered) readData_.clear();
    sent_ = 0;
  }

  void sendStatus() {
    send({kStatusResponse, status0_, status1_, 0x00, 0x00, static_cast<std::uint8_t>(length_ >> 8),
          static_cast<std::uint8_t>(length_)});
  }

  void sendReadData(std::size_t wanted) {
    const std::size_t left = readData_.size() - sent_;
    const std::size_t count = std::min({wanted, left, kReportSize - 3});
    std::vector<std::uint8_t> report = {kReadResponse, kComplete, static_cast<std::uint8_t>(count)};
    report.insert(report.end(), readData_.begin() + static_cast<std::ptrdiff_t>(sent_),
                  readData_.begin() + static_cast<std::ptrdiff_t>(sent_ + count));
    sent_ += count;
    send(report);
  }

  void send(std::vector<std::uint8_t> report) {
    report.resize(kReportSize);
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<std::uint16_t>(report.size());
    std::memcpy(event.u.input2.data, report.data(), report.size());
    if (write(fd_, &event, sizeof event) < 0) std::perror("usb_bridge: input report");
  }

  int fd_;
  drivers::sim::SimGauge& gauge_;
  Faults faults_;
  long transactions_ = 0;
  bool unplugged_ = false;
  std::uint8_t status0_ = kIdle;
  std::uint8_t status1_ = kSucceeded;
  std::size_t length_ = 0;
  std::vector<std::uint8_t> readData_;
  std::size_t sent_ = 0;
};

void destroy(int fd) {
  uhid_event event{};
  event.type = UHID_DESTROY;
  if (write(fd, &event, sizeof event) < 0) std::perror("usb_bridge: destroy");
}

bool create(int fd) {
  uhid_event event{};
  event.type = UHID_CREATE2;
  std::snprintf(reinterpret_cast<char*>(event.u.create2.name), sizeof event.u.create2.name,
                "CP2112 emulated");
  const auto descriptor = reportDescriptor();
  std::memcpy(event.u.create2.rd_data, descriptor.data(), descriptor.size());
  event.u.create2.rd_size = static_cast<std::uint16_t>(descriptor.size());
  event.u.create2.bus = 0x03;  // BUS_USB
  event.u.create2.vendor = kVendor;
  event.u.create2.product = kProduct;
  return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

void reply(int fd, const uhid_event& asked, const Cp2112& chip) {
  uhid_event answer{};
  if (asked.type == UHID_GET_REPORT) {
    answer.type = UHID_GET_REPORT_REPLY;
    answer.u.get_report_reply.id = asked.u.get_report.id;
    const auto data = chip.feature(asked.u.get_report.rnum);
    answer.u.get_report_reply.err = data.empty() ? EIO : 0;
    answer.u.get_report_reply.size = static_cast<std::uint16_t>(data.size());
    std::memcpy(answer.u.get_report_reply.data, data.data(), data.size());
  } else {
    answer.type = UHID_SET_REPORT_REPLY;
    answer.u.set_report_reply.id = asked.u.set_report.id;
    answer.u.set_report_reply.err = asked.u.set_report.rnum == kSmbusConfig ? 0 : EIO;
  }
  if (write(fd, &answer, sizeof answer) < 0) std::perror("usb_bridge: report reply");
}

long argumentAfter(int argc, char** argv, const std::string& name) {
  for (int i = 3; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with(name + "=")) return std::strtol(argument.c_str() + name.size() + 1, nullptr, 10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "cp2112") {
    std::fprintf(stderr, "usage: usb_bridge cp2112 STATE_FILE [nack_at=N] [timeout_at=N] [unplug_at=N]\n");
    return 2;
  }
  host::RealClock clock;
  std::string error;
  auto gauge = drivers::sim::SimGauge::load(argv[2], clock, error);
  if (!gauge) {
    std::fprintf(stderr, "usb_bridge: %s\n", error.c_str());
    return 1;
  }
  const int fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0 || !create(fd)) {
    std::perror("usb_bridge: /dev/uhid");
    return 1;
  }
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  Cp2112 chip(fd, *gauge,
              {argumentAfter(argc, argv, "nack_at"), argumentAfter(argc, argv, "timeout_at"),
               argumentAfter(argc, argv, "unplug_at")});
  std::printf("usb_bridge: cp2112 made\n");
  std::fflush(stdout);
  while (g_stop == 0) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 200) <= 0) continue;
    uhid_event event{};
    if (read(fd, &event, sizeof event) <= 0) continue;
    switch (event.type) {
      case UHID_OUTPUT:
        chip.onOutput({event.u.output.data, event.u.output.size});
        break;
      case UHID_GET_REPORT:
      case UHID_SET_REPORT:
        reply(fd, event, chip);
        break;
      default:
        break;
    }
    if (chip.unplugDue()) {
      // The kernel takes the adapter away once its last user has closed it: this waits for that.
      chip.unplugged();
      destroy(fd);
      std::printf("usb_bridge: cp2112 pulled out\n");
      usleep(500 * 1000);
      if (!create(fd)) std::perror("usb_bridge: plugging in again");
      std::printf("usb_bridge: cp2112 plugged in again\n");
      std::fflush(stdout);
    }
  }
  destroy(fd);
  close(fd);
  if (!gauge->save()) {
    std::fprintf(stderr, "usb_bridge: %s\n",
                 gauge->writeBackError().value_or("the state was not saved").c_str());
    return 1;
  }
  return 0;
}
