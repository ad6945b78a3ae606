/*
 * Answers an MCP2221 driver's commands from the emulated gauge. Write data gathers over as many
 * reports as its announced length needs, and only then goes to the gauge or is kept as the
 * register of a repeated-start read. Read data is fetched whole when the read starts and handed
 * out in pieces on request. A NACK does not show in the reply to the command that met it: it is
 * remembered and told to later status and data requests. A pull leaves its command without a
 * reply.
 */
#include "tests/kernel/bridge/mcp2221.h"

#include <algorithm>

namespace {

constexpr std::size_t kReportSize = 64;
constexpr std::size_t kDataPerReport = 60;

enum Command : std::uint8_t {
  kStatusOrParameters = 0x10,
  kReadData = 0x40,
  kGpioSet = 0x50,
  kGpioGet = 0x51,
  kWrite = 0x90,
  kRead = 0x91,
  kReadRepeatedStart = 0x93,
  kWriteNoStop = 0x94,
};

// Bytes of the status/set parameters command and of its reply.
constexpr std::size_t kCancelAsked = 2;
constexpr std::size_t kSpeedAsked = 3;
constexpr std::size_t kEngineState = 8;
constexpr std::size_t kAcknowledge = 20;
constexpr std::uint8_t kCancel = 0x10;
constexpr std::uint8_t kSetSpeed = 0x20;
constexpr std::uint8_t kAddressNack = 0x40;

enum Taken : std::uint8_t { kTaken = 0x00, kBusy = 0x01 };
enum Engine : std::uint8_t {
  kIdle = 0x00,
  kAddressTimeout = 0x23,
  kAddressNacked = 0x25,
  kReadPartial = 0x54,
  kReadComplete = 0x55,
};

// One vendor-defined collection of unnumbered 64-byte input and output reports.
std::vector<std::uint8_t> reportDescriptor() {
  return {0x06, 0x00, 0xFF,                                      // usage page (vendor defined)
          0x09, 0x01,                                            // usage 1
          0xA1, 0x01,                                            // collection (application)
          0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,  // bytes, 64
          0x09, 0x01, 0x81, 0x02,                                // input
          0x09, 0x01, 0x91, 0x02,                                // output
          0xC0};                                                 // end collection
}

// The length comes low byte first: 0x2C, 0x01 is 300. A report too short to hold it counts as 0.
std::size_t lengthOf(std::span<const std::uint8_t> report) {
  return report.size() >= 3 ? report[1] | (report[2] << 8) : 0;
}

}  // namespace

UhidDevice::Identity Mcp2221::identity() const {
  return {"MCP2221 emulated", 0x04D8, 0x00DD, reportDescriptor()};
}

void Mcp2221::onOutput(std::span<const std::uint8_t> report) {
  if (report.empty()) return;
  switch (report[0]) {
    case kStatusOrParameters:
      sendStatus(report);
      break;
    case kWrite:
    case kWriteNoStop:
      collectWrite(report);
      break;
    case kRead:
    case kReadRepeatedStart:
      startRead(report);
      break;
    case kReadData:
      sendReadData();
      break;
    case kGpioGet:
    case kGpioSet:
      // Every pin reads low and as an output; its settings are taken.
      reply(report[0], kTaken);
      break;
    default:
      break;
  }
}

void Mcp2221::restart() {
  written_.clear();
  writeLength_ = 0;
  nacked_ = false;
  readData_.clear();
  sent_ = 0;
}

void Mcp2221::collectWrite(std::span<const std::uint8_t> report) {
  if (report.size() < 4) return;
  // A buffer that has reached its length belongs to a finished write, so this report opens a new
  // one; so does the first after a restart, when both are 0. Otherwise the report continues the
  // write under way and its own length field is not read.
  if (written_.size() >= writeLength_) {
    written_.clear();
    writeLength_ = lengthOf(report);
  }
  const auto data = report.subspan(4, std::min(report.size() - 4, kDataPerReport));
  written_.insert(written_.end(), data.begin(), data.end());
  // A 130-byte write sent in full reports comes as 60, 60 and 10 bytes: the first two are just
  // acknowledged, and the third completes it.
  if (written_.size() < writeLength_) {
    reply(report[0], kTaken);
    return;
  }
  // Without a stop, the bytes are the register of the read that follows.
  if (report[0] == kWriteNoStop) {
    reply(report[0], kTaken);
    return;
  }
  readData_.clear();
  const auto outcome = gauge_.transact(report[3], written_, {});
  if (outcome == BridgedGauge::Outcome::kPulled) return;
  if (outcome == BridgedGauge::Outcome::kStuck) {
    reply(report[0], kBusy, kAddressTimeout);
    return;
  }
  // Assigned on success too, so that an answered transaction clears an earlier NACK.
  nacked_ = outcome == BridgedGauge::Outcome::kNack;
  reply(report[0], kTaken);
}

void Mcp2221::startRead(std::span<const std::uint8_t> report) {
  if (report.size() < 4) return;
  readData_.assign(lengthOf(report), 0);
  sent_ = 0;
  std::vector<std::uint8_t> wrote;
  // Only a repeated-start read takes the kept register. A plain read goes out with nothing
  // written, which the gauge side does not acknowledge. Emptying the buffer and its length
  // afterwards makes the next write report start a new write in either case.
  if (report[0] == kReadRepeatedStart) wrote.swap(written_);
  written_.clear();
  writeLength_ = 0;
  const auto outcome = gauge_.transact(report[3], wrote, readData_);
  if (outcome == BridgedGauge::Outcome::kPulled) return;
  if (outcome == BridgedGauge::Outcome::kStuck) {
    readData_.clear();
    reply(report[0], kBusy, kAddressTimeout);
    return;
  }
  nacked_ = outcome == BridgedGauge::Outcome::kNack;
  // With the NACK remembered, sendReadData answers before it looks at the buffer, so the zeros put
  // there for the read are not sent as data.
  if (nacked_) readData_.clear();
  reply(report[0], kTaken);
}

void Mcp2221::sendReadData() {
  if (nacked_) {
    reply(kReadData, kTaken, kAddressNacked);
    return;
  }
  // A 100-byte read is handed out as 60 bytes marked partial, then 40 marked complete; a further
  // request gets 0 bytes, still marked complete.
  const std::size_t count = std::min(readData_.size() - sent_, kDataPerReport);
  std::vector<std::uint8_t> report = {kReadData, kTaken,
                                      sent_ + count == readData_.size() ? kReadComplete : kReadPartial,
                                      static_cast<std::uint8_t>(count)};
  report.insert(report.end(), readData_.begin() + static_cast<std::ptrdiff_t>(sent_),
                readData_.begin() + static_cast<std::ptrdiff_t>(sent_ + count));
  sent_ += count;
  device_.sendInput(std::move(report), kReportSize);
}

void Mcp2221::sendStatus(std::span<const std::uint8_t> report) {
  std::vector<std::uint8_t> answer(kReportSize, 0);
  answer[0] = kStatusOrParameters;
  answer[1] = kTaken;
  // The cancel comes before the NACK check below, so its own answer no longer carries the NACK
  // that restart has just cleared. It also drops a half-gathered write and unread data.
  if (report.size() > kCancelAsked && report[kCancelAsked] == kCancel) {
    answer[kCancelAsked] = kCancel;
    restart();
  }
  if (report.size() > kSpeedAsked && report[kSpeedAsked] == kSetSpeed) answer[kSpeedAsked] = kSetSpeed;
  if (nacked_) {
    answer[kEngineState] = kAddressNacked;
    answer[kAcknowledge] = kAddressNack;
  }
  device_.sendInput(std::move(answer), kReportSize);
}

void Mcp2221::reply(std::uint8_t command, std::uint8_t taken, std::uint8_t engine) {
  device_.sendInput({command, taken, engine}, kReportSize);
}
