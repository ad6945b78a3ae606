/*
 * Forwards each read and write to the inner backend and picks facts out of the bytes on the way.
 * Writes set the context (last subcommand, ROM command, row) by which a later read is interpreted,
 * so the facts depend on seeing the transfers in order. The caller gets the inner backend's result
 * unchanged.
 */
#include "app/gauge_watch.h"

#include "gauge/gauge.h"

namespace app {

namespace {

bool isKnownSubcommand(std::uint16_t value) {
  return value == SUBCMD_CONTROL_STATUS || value == SUBCMD_FW_VERSION || value == SUBCMD_IT_ENABLE ||
         value == SUBCMD_ROM_MODE;
}

}  // namespace

void GaugeWatch::answered(std::uint8_t address) {
  facts_.answered = true;
  if (address == GAUGE_ADDR_ROM && facts_.romModeAsked) facts_.romModeAnswered = true;
}

bool GaugeWatch::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  const bool ok = inner_.read(address, reg, received);
  const bool twoBytes = received.size() == 2;
  if (address == GAUGE_ADDR_NORMAL && reg == GAUGE_REG_CONTROL && subcommand_ == SUBCMD_FW_VERSION) {
    facts_.versionAsked = true;
    // High byte first, unlike the subcommand in write: 0x01 0x27 becomes 0x0127. A failed read
    // keeps an earlier version.
    if (ok && twoBytes) facts_.version = static_cast<std::uint16_t>(received[0] << 8 | received[1]);
  }
  if (!ok) return false;
  answered(address);
  if (address == GAUGE_ADDR_NORMAL && reg == GAUGE_REG_AVERAGE_CURRENT && twoBytes) {
    // For example, 0xF6 0xFF is 65526, above 2000, and so becomes -10 mA.
    facts_.current = chargingCurrentOf(received[0], received[1]);
  }
  if (address == GAUGE_ADDR_ROM && reg == ROM_REG_STATUS && !received.empty() && received[0] != 0) {
    if (romCommand_ == ROM_CMD_ERASE) ++facts_.eraseRefusals;
    if (romCommand_ == ROM_CMD_WRITE_ROW && !facts_.refusedRow) facts_.refusedRow = row_;
  }
  return true;
}

bool GaugeWatch::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  if (address == GAUGE_ADDR_NORMAL && reg == GAUGE_REG_CONTROL && bytes.size() == 2) {
    const auto value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    // Cleared first, so that after a value that is no known subcommand, such as a key word, a
    // later read is not taken for a version answer.
    subcommand_.reset();
    if (isKnownSubcommand(value)) subcommand_ = value;
    // Set before the write is passed on, so asking counts even when the write fails.
    if (value == SUBCMD_ROM_MODE) facts_.romModeAsked = true;
  }
  if (address == GAUGE_ADDR_ROM && bytes.size() == 1) {
    if (reg == ROM_REG_COMMAND) romCommand_ = bytes[0];
    if (reg == ROM_REG_ROW) row_ = bytes[0];
  }
  const bool ok = inner_.write(address, reg, bytes);
  if (ok) answered(address);
  return ok;
}

}  // namespace app
