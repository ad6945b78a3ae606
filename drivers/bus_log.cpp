#include "drivers/bus_log.h"

#include "gauge/gauge.h"
#include "platform/linux/posix_io.h"

namespace drivers {

namespace {

// The gauge enters ROM mode on its subcommand when the two control writes before it were its key.
constexpr std::size_t kKeyWords = 2;

// "wN@0xAA 0xRR": the register write that starts every request, N counting the register.
std::string head(std::uint8_t address, std::uint8_t reg, std::size_t dataBytes) {
  // The count includes the register byte: address 0xAA with two data bytes starts "w3@0x55".
  return "w" + std::to_string(dataBytes + 1) + "@" + host::hexByte(address >> 1u) + " " + host::hexByte(reg);
}

}  // namespace

BusLog::~BusLog() {
  for (const auto& write : held_) out_ << write.masked << '\n';
  out_ << std::flush;
}

void BusLog::emit(const std::string& line, bool maskHeld) {
  for (const auto& write : held_) out_ << (maskHeld ? write.masked : write.shown) << '\n';
  held_.clear();
  out_ << line << std::endl;
}

std::string BusLog::failed() const {
  const std::string reason = inner_.failureReason();
  return reason.empty() ? " fail" : " fail (" + reason + ")";
}

bool BusLog::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  const bool ok = inner_.read(address, reg, received);
  std::string line = head(address, reg, 0) + " r" + std::to_string(received.size()) + " ->";
  if (ok) {
    for (auto byte : received) line += " " + host::hexByte(byte);
  } else {
    line += failed();
  }
  // A subcommand's answer is read from the control register; nothing reads the key's.
  emit(line, address != GAUGE_ADDR_NORMAL || reg != GAUGE_REG_CONTROL);
  return ok;
}

bool BusLog::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  const bool ok = inner_.write(address, reg, bytes);
  const std::string start = head(address, reg, bytes.size());
  const std::string end = ok ? "" : " ->" + failed();
  std::string shown = start;
  for (auto byte : bytes) shown += " " + host::hexByte(byte);
  shown += end;
  if (address != GAUGE_ADDR_NORMAL || reg != GAUGE_REG_CONTROL || bytes.size() != 2) {
    emit(shown, true);
    return ok;
  }
  if (static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8) == SUBCMD_ROM_MODE) {
    emit(shown, true);
    return ok;
  }
  if (held_.size() == kKeyWords) {
    out_ << held_.front().masked << '\n';
    held_.erase(held_.begin());
  }
  held_.push_back(HeldWrite{shown, start + " ****" + end});
  return ok;
}

}  // namespace drivers
