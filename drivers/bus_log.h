#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/bus_backend.h"

namespace drivers {

// Writes one line per request to `out`, in i2ctransfer's notation with the 7-bit address:
//   w3@0x55 0x00 0x02 0x00            a write: register, then the data bytes
//   w1@0x55 0x00 r2 -> 0x30 0x01      a read and the bytes received
//   ... -> fail                       a request that failed
//   ... -> fail (ETIMEDOUT)           one whose backend knows why
// The two control writes just before the ROM-mode subcommand are the full-access key: they are
// shown as "****". A control write's line waits for the next request, which tells what it was: it
// is shown only when a read of the control register (a subcommand's answer) follows it, so that a
// key cut off before its subcommand (an adapter pulled, a refused write) is never shown either.
class BusLog final : public BusBackend {
 public:
  BusLog(BusBackend& inner, std::ostream& out) : inner_(inner), out_(out) {}
  BusLog(const BusLog&) = delete;
  BusLog& operator=(const BusLog&) = delete;
  ~BusLog() override;

  bool present() override { return inner_.present(); }
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override;
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override;
  std::string failureReason() const override { return inner_.failureReason(); }

 private:
  struct HeldWrite {
    std::string shown;
    std::string masked;
  };
  // Writes the held control writes, as they were or masked, then `line`.
  void emit(const std::string& line, bool maskHeld);
  // " fail", and the backend's reason when it gives one.
  std::string failed() const;

  BusBackend& inner_;
  std::ostream& out_;
  std::vector<HeldWrite> held_;
};

}  // namespace drivers
