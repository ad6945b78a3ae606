#pragma once

#include "platform/host/dialog_manager.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/services.h"
#include "platform/host/text.h"
#include "tests/support/scripted_driver.h"
#include "tests/support/temp_dir.h"

namespace host {

// Readable test failures.
inline void PrintTo(const MessageBoxRequest& box, std::ostream* out) {
  *out << "[" << toUtf8(box.caption.value_or(u"<none>")) << "] \"" << toUtf8(box.text) << "\"";
}

}  // namespace host

namespace test {

// The whole host on the virtual clock: recorded boxes, trace in memory, a device root in a fresh
// folder, the headless dialog manager acted on by a script. Add devices before the logic opens them.
class HostFixture {
 public:
  HostFixture();

  host::VirtualClock clock;
  host::RecordingPresenter boxes;
  host::MemoryTraceSink trace;
  host::DeviceTable devices;
  TempDir folder;
  host::DeviceRoot root{folder.path()};
  ScriptedDriver script{clock};
  host::HeadlessRenderer renderer{clock, &script};
  host::DialogManager dialogs{renderer, clock};

 private:
  host::Installation installation_;
};

}  // namespace test
