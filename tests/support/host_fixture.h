#pragma once

#include "platform/host/dialog_manager.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/services.h"
#include "platform/host/text.h"
#include "tests/support/pause_log_clock.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/scripted_driver.h"
#include "tests/support/temp_dir.h"

namespace host {

// Readable test failures.
inline void PrintTo(const MessageBoxRequest& box, std::ostream* out) {
  *out << "[" << toUtf8(box.caption.value_or(u"<none>")) << "] \"" << toUtf8(box.text) << "\"";
}

}  // namespace host

namespace test {

// What a run's host is made of on the virtual clock: recorded boxes, trace in memory, a device
// root in a fresh folder, the headless renderer acted on by a script. A run of the tool's logic
// puts them behind the platform calls itself.
struct HostParts {
  test::PauseLogClock clock;
  test::RecordingPresenter boxes;
  host::MemoryTraceSink trace;
  TempDir folder;
  host::DeviceRoot root{folder.path()};
  ScriptedDriver script{clock};
  host::HeadlessRenderer renderer{clock, &script};
};

// The parts installed behind the platform calls with a dialog manager of their own, for tests of
// single calls. Add devices before the logic opens them.
class HostFixture : public HostParts {
 public:
  HostFixture();

  host::DeviceTable devices;
  host::DialogManager dialogs{renderer, clock};

 private:
  host::Installation installation_;
};

}  // namespace test
