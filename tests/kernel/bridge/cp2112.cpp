/*
 * Answers a CP2112 driver's HID reports from the emulated gauge. A write or read request runs its
 * I2C transaction at once and sends nothing back; the result waits in the status fields and the
 * read buffer until a status request and a force-read ask for it. Each force-read takes the next
 * piece of the buffer, and a new transaction or a cancel drops what is left.
 */
#include "tests/kernel/bridge/cp2112.h"

#include <algorithm>

namespace {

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
  // The size and count set above are global items and carry over to each report, while a usage is
  // spent by its main item and so is repeated here. The 63 data bytes and the report id make up
  // kReportSize.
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

}  // namespace

UhidDevice::Identity Cp2112::identity() const {
  return {"CP2112 emulated", 0x10C4, 0xEA90, reportDescriptor()};
}

void Cp2112::onOutput(std::span<const std::uint8_t> report) {
  if (report.empty()) return;
  switch (report[0]) {
    case kWriteRequest:
      // The count byte is held to the bytes that really came: a 5-byte report claiming 10 passes
      // on 2.
      if (report.size() >= 3)
        transact(report[1], report.subspan(3, std::min<std::size_t>(report[2], report.size() - 3)), 0);
      break;
    case kWriteReadRequest:
      if (report.size() >= 5) {
        // The read length comes high byte first: 0x01, 0x2C asks for 300 bytes.
        const std::size_t length = (report[2] << 8) | report[3];
        transact(report[1], report.subspan(5, std::min<std::size_t>(report[4], report.size() - 5)), length);
      }
      break;
    case kReadRequest:
      // Nothing written means no register, so unless a pull or a timeout comes first the outcome
      // is kNack and the next status says kError.
      transact(report[1], {}, report.size() >= 4 ? (report[2] << 8) | report[3] : 0);
      break;
    case kStatusRequest:
      sendStatus();
      break;
    case kForceRead:
      sendReadData(report.size() >= 3 ? (report[1] << 8) | report[2] : 0);
      break;
    case kCancel:
      restart();
      break;
    default:
      break;
  }
}

std::vector<std::uint8_t> Cp2112::feature(std::uint8_t id) const {
  switch (id) {
    case kVersion:
      // Part number, then the version: the driver allows a write-read only above 1.
      return {kVersion, 0x0C, static_cast<std::uint8_t>(gauge_.faults().firstRevision ? 0x01 : 0x02)};
    case kSmbusConfig:
      return {kSmbusConfig, 0x00, 0x01, 0x86, 0xA0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    case kLockByte:
      return {kLockByte, 0xFF};
    default:
      return {};
  }
}

bool Cp2112::setsFeature(std::uint8_t id) const { return id == kSmbusConfig; }

void Cp2112::restart() {
  status0_ = kIdle;
  status1_ = kSucceeded;
  length_ = 0;
  readData_.clear();
  sent_ = 0;
}

void Cp2112::transact(std::uint8_t address, std::span<const std::uint8_t> wrote, std::size_t readLength) {
  readData_.assign(readLength, 0);
  sent_ = 0;
  const auto outcome = gauge_.transact(address, wrote, readData_);
  // After a pull the status fields keep the values of the transaction before it.
  if (outcome == BridgedGauge::Outcome::kPulled) return;
  const bool answered = outcome == BridgedGauge::Outcome::kAnswered;
  status0_ = answered ? kComplete : kError;
  status1_ = answered ? kSucceeded : outcome == BridgedGauge::Outcome::kStuck ? kTimeoutBus : kTimeoutNack;
  // A plain write reports the bytes written, a read the bytes read: a register with two data bytes
  // gives 3, a write-read of two bytes gives 2, and a failure gives 0.
  length_ = answered ? (readLength == 0 ? wrote.size() : readLength) : 0;
  if (!answered) readData_.clear();
}

void Cp2112::sendStatus() {
  device_.sendInput({kStatusResponse, status0_, status1_, 0x00, 0x00, static_cast<std::uint8_t>(length_ >> 8),
                     static_cast<std::uint8_t>(length_)},
                    kReportSize);
}

void Cp2112::sendReadData(std::size_t wanted) {
  // Three header bytes leave 61 for data, so 100 bytes go out as 61 and, on the next call, 39.
  // sent_ never passes the buffer's size, which keeps the subtraction from wrapping; a drained or
  // cleared buffer gives a count of 0.
  const std::size_t count = std::min({wanted, readData_.size() - sent_, kReportSize - 3});
  std::vector<std::uint8_t> report = {kReadResponse, kComplete, static_cast<std::uint8_t>(count)};
  report.insert(report.end(), readData_.begin() + static_cast<std::ptrdiff_t>(sent_),
                readData_.begin() + static_cast<std::ptrdiff_t>(sent_ + count));
  sent_ += count;
  device_.sendInput(std::move(report), kReportSize);
}
