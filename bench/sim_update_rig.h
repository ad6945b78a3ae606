#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "drivers/i2c_driver.h"
#include "drivers/sim/sim_gauge.h"
#include "platform/host/module.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scripted_driver.h"

namespace bench {

// The tool's dialog on the headless renderer and the virtual clock, with the emulated gauge
// behind "O2C1:": a healthy gauge that draws 20 mA, its full-access key set, the image for its
// firmware in \DFI\.
class SimUpdateRig {
 public:
  SimUpdateRig();
  SimUpdateRig(const SimUpdateRig&) = delete;
  SimUpdateRig& operator=(const SimUpdateRig&) = delete;

  // Runs the tool's entry until the dialog ends.
  int runWinMain();
  // Whether the last box told the operator the update succeeded.
  bool succeeded() const;

  test::HostFixture host;
  test::TempDir stateFolder;
  std::unique_ptr<drivers::sim::SimGauge> gauge;
  std::unique_ptr<drivers::I2cDriver> driver;
  host::Module module;
  test::ScriptedDriver& script = host.script;
};

// Taps "Download DFI" at once, then Done as soon as the update has returned.
void scriptWholeUpdate(SimUpdateRig& rig);

}  // namespace bench
