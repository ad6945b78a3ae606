#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "drivers/bus_faults.h"
#include "drivers/sim/gauge_interface.h"

namespace drivers::sim {

using interface::kDataFlashSize;
using interface::kRows;
using interface::kRowSize;

// One point of a current profile: from `ms` of clock time on, `mA` (linear towards the next point).
struct CurrentPoint {
  double ms;
  double mA;
  bool operator==(const CurrentPoint&) const = default;
};

// A fixed current, or a profile over clock time held at its last point.
using Current = std::variant<double, std::vector<CurrentPoint>>;

// Faults are settings of the run; they are never changed by the gauge. The file keeps them in one
// object; the bus's own go to the decorator in front of the gauge, the gauge keeps its refusals.
struct SimFaults : BusFaults {
  std::uint32_t eraseFailures = 0;
  std::vector<std::uint32_t> refuseRows;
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
