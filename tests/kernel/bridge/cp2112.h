#pragma once

#include "tests/kernel/bridge/bridge_chip.h"

// The CP2112's reports that its kernel driver uses: the version, SMBus configuration and lock byte
// features; the write, write-read, force-read, transfer status and cancel reports. Left out: GPIO,
// the string and USB-configuration reports, and reads over 61 bytes in one report.
class Cp2112 final : public BridgeChip {
 public:
  using BridgeChip::BridgeChip;

  UhidDevice::Identity identity() const override;
  void onOutput(std::span<const std::uint8_t> report) override;
  std::vector<std::uint8_t> feature(std::uint8_t id) const override;
  bool setsFeature(std::uint8_t id) const override;
  void restart() override;

 private:
  void transact(std::uint8_t address, std::span<const std::uint8_t> wrote, std::size_t readLength);
  void sendStatus();
  void sendReadData(std::size_t wanted);

  std::uint8_t status0_ = 0;
  std::uint8_t status1_ = 0;
  std::size_t length_ = 0;
  std::vector<std::uint8_t> readData_;
  std::size_t sent_ = 0;
};
