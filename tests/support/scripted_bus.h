#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "drivers/bus_backend.h"

namespace test {

// A bus backend for tests: keeps every transfer, answers reads from queued replies per register.
class ScriptedBus final : public drivers::BusBackend {
 public:
  struct Transfer {
    bool isRead;
    std::uint8_t address;
    std::uint8_t reg;
    std::vector<std::uint8_t> bytes;  // sent, or how many were asked for (zeros)
    bool operator==(const Transfer&) const = default;
  };

  bool present() override { return isPresent; }
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override;
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override;
  std::string failureReason() const override { return refusalReason; }

  // The next read of `reg` at `address` receives these bytes (then the queue moves on).
  void reply(std::uint8_t address, std::uint8_t reg, std::vector<std::uint8_t> bytes) {
    replies_[{address, reg}].push_back(std::move(bytes));
  }

  bool isPresent = true;
  bool refuseRequests = false;
  // What an adapter would say of a refused request ("ETIMEDOUT"), if anything.
  std::string refusalReason;
  std::vector<Transfer> transfers;

 private:
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::deque<std::vector<std::uint8_t>>> replies_;
};

}  // namespace test
