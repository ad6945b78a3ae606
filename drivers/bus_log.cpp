#include "drivers/bus_log.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace drivers {

namespace {

constexpr std::uint8_t kControlAddress = 0xAA;
constexpr std::uint8_t kControlRegister = 0x00;

std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value & 0xFFu);
  return text;
}

// "wN@0xAA 0xRR": the register write that starts every request, N counting the register.
std::string head(std::uint8_t address, std::uint8_t reg, std::size_t dataBytes) {
  std::string text = "w";
  text += std::to_string(dataBytes + 1);
  text += '@';
  text += hex(address >> 1u);
  text += ' ';
  text += hex(reg);
  return text;
}

}  // namespace

BusLog::BusLog(BusBackend& inner, std::ostream& out, std::optional<std::array<std::uint16_t, 2>> keyWords)
    : inner_(inner), out_(out), keyWords_(keyWords) {}

bool BusLog::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  const bool ok = inner_.read(address, reg, received);
  std::string line = head(address, reg, 0) + " r" + std::to_string(received.size()) + " ->";
  if (ok) {
    for (auto byte : received) (line += ' ') += hex(byte);
  } else {
    line += " fail";
  }
  out_ << line << std::endl;
  return ok;
}

bool BusLog::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  const bool ok = inner_.write(address, reg, bytes);
  std::string line = head(address, reg, bytes.size());
  if (isKeyWord(address, reg, bytes)) {
    line += " ****";
  } else {
    for (auto byte : bytes) (line += ' ') += hex(byte);
  }
  if (!ok) line += " -> fail";
  out_ << line << std::endl;
  return ok;
}

bool BusLog::isKeyWord(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) const {
  if (!keyWords_ || address != kControlAddress || reg != kControlRegister || bytes.size() != 2) return false;
  const auto word = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  return std::find(keyWords_->begin(), keyWords_->end(), word) != keyWords_->end();
}

}  // namespace drivers
