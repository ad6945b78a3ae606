#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "drivers/bus_backend.h"

namespace drivers {

// Faults of the bus itself, whatever stands behind it: an adapter that is not there, requests
// refused or failed, acknowledgements lost, the cable pulled (every request from one on fails), the
// adapter pulled out, the power cut.
struct BusFaults {
  bool driverAbsent = false;
  bool refuseRequests = false;
  // Request numbers count the requests through the decorator from 1.
  std::vector<std::uint64_t> failRequests;
  std::optional<std::uint64_t> failFromRequest;
  std::optional<std::uint64_t> abortAtRequest;
  // Writes that reach the backend but whose acknowledgement is lost: the sender sees a failure.
  std::vector<std::uint64_t> unacknowledgedRequests;
  // The adapter pulled out at this request: it fails, and the driver opens no more.
  std::optional<std::uint64_t> unplugAtRequest;
  bool operator==(const BusFaults&) const = default;
};

// A decorator that numbers each request and fails it, or ends the process, as `faults` say; a
// failed request never reaches the backend.
class FaultyBus final : public BusBackend {
 public:
  // What a power cut looks like from outside: killed, nothing flushed.
  static constexpr int kAbortStatus = 137;

  // `beforeCut` runs just before a power cut ends the process.
  FaultyBus(BusBackend& inner, BusFaults faults, std::function<void()> beforeCut = {})
      : inner_(inner), faults_(std::move(faults)), beforeCut_(std::move(beforeCut)) {}

  bool present() override;
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override;
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override;

 private:
  bool admit();

  BusBackend& inner_;
  BusFaults faults_;
  std::function<void()> beforeCut_;
  std::uint64_t requests_ = 0;
  bool unplugged_ = false;
};

}  // namespace drivers
