#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace drivers::sim {

inline constexpr std::size_t kDataFlashSize = 1024;
inline constexpr std::size_t kRowSize = 32;
inline constexpr std::size_t kRows = kDataFlashSize / kRowSize;

// One point of a current profile: from `ms` of clock time on, `mA` (linear towards the next point).
struct CurrentPoint {
  double ms;
  double mA;
  bool operator==(const CurrentPoint&) const = default;
};

// A fixed current, or a profile over clock time held at its last point.
using Current = std::variant<double, std::vector<CurrentPoint>>;

// Faults are settings of the run; they are never changed by the gauge.
struct SimFaults {
  bool driverAbsent = false;
  bool refuseRequests = false;
  std::uint32_t eraseFailures = 0;
  std::vector<std::uint32_t> refuseRows;
  // Request numbers count driver requests from 1, from the gauge's construction.
  std::vector<std::uint64_t> failRequests;
  std::optional<std::uint64_t> failFromRequest;
  std::optional<std::uint64_t> abortAtRequest;
  bool operator==(const SimFaults&) const = default;
};

// Everything the state file holds. The defaults describe a healthy gauge.
struct SimState {
  std::uint16_t firmwareVersion = 0x3001;
  std::array<std::uint16_t, 2> fullAccessKey{0x1234, 0x5678};
  Current current = std::vector<CurrentPoint>{{0, 480}, {20000, 45}};
  std::optional<std::uint32_t> itEnableDelayMs = 500;
  // The gauge's own state, kept across runs.
  bool romMode = false;
  bool itEnabled = false;
  std::array<std::uint8_t, kDataFlashSize> dataFlash = filledFlash();
  SimFaults faults;

  bool operator==(const SimState&) const = default;

 private:
  static constexpr std::array<std::uint8_t, kDataFlashSize> filledFlash() {
    std::array<std::uint8_t, kDataFlashSize> flash{};
    flash.fill(0xFF);
    return flash;
  }
};

}  // namespace drivers::sim
