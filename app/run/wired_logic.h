#pragma once

#include <optional>

#include "drivers/i2c_driver.h"
#include "gauge/full_access_key.h"
#include "platform/host/clock.h"
#include "platform/host/device.h"
#include "platform/host/device_root.h"
#include "platform/host/dialog_manager.h"
#include "platform/host/message_presenter.h"
#include "platform/host/module.h"
#include "platform/host/services.h"
#include "platform/host/trace_sink.h"

namespace app {

// The parts the tool's logic stands on; each outlives the wired logic.
struct LogicParts {
  host::Clock& clock;
  host::MessagePresenter& presenter;
  host::Renderer& renderer;
  // "O2C1:", over the gauge's bus.
  drivers::I2cDriver& driver;
  host::DeviceRoot& root;
  host::TraceSink& trace;
  std::optional<FullAccessKey> key;
  // Where the host's own messages about the run go; none to drop them.
  host::HostNotes* notes = nullptr;
  // The operator's word for a battery found in ROM mode: its firmware version.
  std::optional<unsigned> romModeFirmware = std::nullopt;
};

// The tool's logic, wired in this one place: the module holding dialog template 104 and icon
// groups 101 and 105, "O2C1:" on the I2C driver, the dialog manager on the
// renderer, the platform calls served by the parts, and the full-access key and the operator's
// word for a battery in ROM mode in the logic's values.
// All of it lasts as long as this value, the key cleared at its end.
class WiredLogic {
 public:
  explicit WiredLogic(const LogicParts& parts);
  WiredLogic(const WiredLogic&) = delete;
  WiredLogic& operator=(const WiredLogic&) = delete;
  ~WiredLogic();

  // The tool's entry: returns once the dialog has ended.
  int runWinMain();
  host::DialogManager& dialogs() { return dialogs_; }
  const host::Module& module() const { return module_; }
  // The module's handle, as the tool's entry is given it.
  HINSTANCE instance() { return module_.handle(); }

 private:
  host::DeviceTable devices_;
  host::Module module_;
  host::DialogManager dialogs_;
  host::Installation installation_;
};

}  // namespace app
