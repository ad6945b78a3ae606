#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "drivers/bus_backend.h"
#include "drivers/bus_faults.h"
#include "drivers/sim/sim_state.h"
#include "platform/host/clock.h"
#include "platform/linux/result.h"

namespace drivers::sim {

// A register-level model of the gauge behind "O2C1:", its state and injected faults kept in a
// JSON state file so that its data flash outlives a run as the real part's does. The JSON takes
// the run's changes at its end and at an emulated power cut; the live file beside it keeps them
// meanwhile, for a run killed outright. The bus faults the file names are not the gauge's: they
// stand in front of it, as withBusFaults() puts them.
class SimGauge : public BusBackend {
 public:
  // Loads the state file, creating it with a healthy gauge's defaults when it is missing. A bad
  // file fails with one line naming the file and the field.
  static host::Result<std::unique_ptr<SimGauge>> load(const std::filesystem::path& stateFile,
                                                      host::Clock& clock);

  // Whether the entry `name` of the state file's folder is one the gauge keeps there: the state
  // file named `stateName`, its live file, or a write-back's temporary file.
  static bool keepsEntry(const std::string& stateName, const std::string& name);

  virtual const std::array<std::uint8_t, kDataFlashSize>& dataFlash() const = 0;
  virtual bool romMode() const = 0;
  virtual bool itRunning() const = 0;
  virtual std::uint16_t firmwareVersion() const = 0;
  // The faults of the bus the state file names.
  virtual const BusFaults& busFaults() const = 0;
  // Writes the run's changes into the state file now (they go there at the end and at an emulated
  // power cut anyway). When it cannot, the live file beside it keeps them.
  virtual host::Result<host::Done> save() = 0;
};

// The gauge behind the bus faults its state file names; an emulated power cut saves its state first.
FaultyBus withBusFaults(SimGauge& gauge);

}  // namespace drivers::sim
