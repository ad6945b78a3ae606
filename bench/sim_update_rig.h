#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/run/gauge_bus.h"
#include "app/run/wired_logic.h"
#include "platform/host/headless_renderer.h"
#include "tests/support/pause_log_clock.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/scripted_driver.h"
#include "tests/support/temp_dir.h"

namespace bench {

// The tool's dialog on the headless renderer and the virtual clock, with the emulated gauge
// behind "O2C1:" as the tool stacks it: a healthy gauge that draws 20 mA, its full-access key set, the image
// for its firmware in \DFI\.
class SimUpdateRig {
 public:
  SimUpdateRig();
  SimUpdateRig(const SimUpdateRig&) = delete;
  SimUpdateRig& operator=(const SimUpdateRig&) = delete;

  // Runs the tool's entry until the dialog ends.
  int runWinMain();
  // Whether the last box told the operator the update succeeded.
  bool succeeded() const;

  test::PauseLogClock clock;
  test::RecordingPresenter boxes;
  // As the tool runs without --trace or -v: the lines go nowhere.
  host::DiscardingTraceSink trace;
  test::TempDir folder;
  host::DeviceRoot root{folder.path()};
  test::ScriptedDriver script{clock};
  host::HeadlessRenderer renderer{clock, &script};
  test::TempDir stateFolder;
  std::unique_ptr<app::GaugeBus> bus;
  std::unique_ptr<drivers::I2cDriver> driver;
  std::unique_ptr<app::WiredLogic> run;
};

// Taps "Download DFI" at once, then Done as soon as the update has returned.
void scriptWholeUpdate(SimUpdateRig& rig);

}  // namespace bench
