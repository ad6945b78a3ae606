#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tests/kernel/bridge/bridged_gauge.h"
#include "tests/kernel/bridge/uhid_device.h"

// One USB-to-I2C bridge chip's HID side: the reports its kernel driver sends and what the chip
// answers, each I2C transaction passed to the gauge behind it.
class BridgeChip {
 public:
  BridgeChip(UhidDevice& device, BridgedGauge& gauge) : device_(device), gauge_(gauge) {}
  virtual ~BridgeChip() = default;
  BridgeChip(const BridgeChip&) = delete;
  BridgeChip& operator=(const BridgeChip&) = delete;

  // Its USB ids and report descriptor, as the kernel is to see them now.
  virtual UhidDevice::Identity identity() const = 0;
  virtual void onOutput(std::span<const std::uint8_t> report) = 0;
  // A feature report the driver reads; empty when the chip has none by that number.
  virtual std::vector<std::uint8_t> feature(std::uint8_t) const { return {}; }
  virtual bool setsFeature(std::uint8_t) const { return false; }
  // Plugged in again: no transfer under way.
  virtual void restart() = 0;

 protected:
  UhidDevice& device_;
  BridgedGauge& gauge_;
};
