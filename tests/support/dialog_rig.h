#pragma once

#include <span>

#include "platform/host/module.h"
#include "tests/support/i2c_rig.h"
#include "tests/support/scripted_driver.h"
#include "ui/dialog_template.h"
#include "ui/resource.h"

namespace test {

// The tool's module (template 104) on the headless dialog manager, acted on by a script.
struct DialogRig {
  DialogRig() {
    module.add(
        RT_DIALOG_ID, IDD_BATTERY_DFI_UPDATE,
        std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE)));
  }
  HostFixture& host() { return i2c.host; }
  // Runs the tool's entry until the dialog ends (or nothing is left to happen).
  int runWinMain() { return WinMain(module.handle(), nullptr, nullptr, 0); }

  I2cRig i2c;
  host::Module module;
  ScriptedDriver& script = i2c.host.script;
};

}  // namespace test
