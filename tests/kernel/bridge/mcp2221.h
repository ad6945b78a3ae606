#pragma once

#include "tests/kernel/bridge/bridge_chip.h"

// The MCP2221's HID commands that its kernel driver uses: status/set parameters (and cancel), I2C
// write with and without stop, read and read after a repeated start, get read data, and the GPIO
// get and set it sends while it probes. Left out: flash and SRAM settings, the ADC and DAC, and
// writes over 60 bytes in one report.
class Mcp2221 final : public BridgeChip {
 public:
  using BridgeChip::BridgeChip;

  UhidDevice::Identity identity() const override;
  void onOutput(std::span<const std::uint8_t> report) override;
  void restart() override;

 private:
  void collectWrite(std::span<const std::uint8_t> report);
  void startRead(std::span<const std::uint8_t> report);
  void sendReadData();
  void sendStatus(std::span<const std::uint8_t> report);
  // The reply to a command: its code, then whether it was taken and the I2C engine's state.
  void reply(std::uint8_t command, std::uint8_t taken, std::uint8_t engine = 0);

  // A write being collected over several reports, and what a write-then-read keeps of it.
  std::vector<std::uint8_t> written_;
  std::size_t writeLength_ = 0;
  // The last transaction's outcome, as the status and read-data commands report it.
  bool nacked_ = false;
  std::vector<std::uint8_t> readData_;
  std::size_t sent_ = 0;
};
