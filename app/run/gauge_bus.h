#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/host_error.h"
#include "app/options/adapters.h"
#include "app/options/options.h"
#include "app/run/made_on_start.h"
#include "drivers/bus_backend.h"
#include "drivers/sim/sim_gauge.h"
#include "platform/host/clock.h"

namespace app {

// What stands behind "O2C1:" for a run, built here alone: the emulated gauge behind the bus faults
// its state names, or an i2c-dev adapter.
class GaugeBus {
 public:
  // Refused when the state file or the adapter can't be used; a missing adapter's line lists those
  // present in `folders`. The adapter's notices during the run (an address a kernel driver holds) go to
  // `notices`. A state file it makes is kept in `made`.
  static Result<std::unique_ptr<GaugeBus>> open(const Options& options, const AdapterFolders& folders,
                                                host::Clock& clock, std::ostream& notices, MadeOnStart& made);

  drivers::BusBackend& backend() { return faults_ ? static_cast<drivers::BusBackend&>(*faults_) : *adapter_; }
  // The emulated gauge, when the run has one.
  const drivers::sim::SimGauge* simulated() const { return sim_.get(); }
  drivers::sim::SimGauge* simulated() { return sim_.get(); }

 private:
  std::unique_ptr<drivers::sim::SimGauge> sim_;
  // The bus faults the emulated gauge's state file names, in front of it.
  std::optional<drivers::FaultyBus> faults_;
  std::unique_ptr<drivers::BusBackend> adapter_;
};

}  // namespace app
