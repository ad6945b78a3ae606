#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

#include "drivers/bus_backend.h"

namespace drivers {

// Writes one line per request to `out`, in i2ctransfer's notation with the 7-bit address:
//   w3@0x55 0x00 0x02 0x00            a write: register, then the data bytes
//   w1@0x55 0x00 r2 -> 0x30 0x01      a read and the bytes received
//   ... -> fail                       a request that failed
// A control write of one of the full-access key's words is shown as "****".
class BusLog final : public BusBackend {
 public:
  BusLog(BusBackend& inner, std::ostream& out, std::optional<std::array<std::uint16_t, 2>> keyWords);

  bool present() override { return inner_.present(); }
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override;
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override;

 private:
  bool isKeyWord(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) const;

  BusBackend& inner_;
  std::ostream& out_;
  std::optional<std::array<std::uint16_t, 2>> keyWords_;
};

}  // namespace drivers
