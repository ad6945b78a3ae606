#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace drivers {

// What stands behind the I2C driver: one call per transfer. Addresses are in the 8-bit form the
// transfer record carries (0xAA, 0x16); a backend that speaks 7-bit shifts them itself.
class BusBackend {
 public:
  virtual ~BusBackend() = default;
  // Whether the driver can be opened at all (an absent adapter makes every open fail).
  virtual bool present() = 0;
  // Writes `reg`, then reads received.size() bytes into `received`.
  virtual bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) = 0;
  // Writes `reg` followed by `bytes`.
  virtual bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) = 0;
  // Why the last failed transfer failed, where the backend knows (an adapter's errno); else empty.
  virtual std::string failureReason() const { return {}; }
};

}  // namespace drivers
