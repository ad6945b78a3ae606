#pragma once

#include "app/run/wired_logic.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scripted_bus.h"

namespace test {

// The tool's logic on the headless renderer, acted on by a script, with "O2C1:" on a scripted bus
// and no full-access key.
struct DialogRig {
  HostParts& host() { return parts; }
  // Runs the tool's entry until the dialog ends (or nothing is left to happen).
  int runWinMain() { return run.runWinMain(); }

  HostParts parts;
  ScriptedBus bus;
  drivers::I2cDriver driver{bus};
  app::WiredLogic run{
      app::LogicParts{parts.clock, parts.boxes, parts.renderer, driver, parts.root, parts.trace, {}}};
  ScriptedDriver& script = parts.script;
};

}  // namespace test
