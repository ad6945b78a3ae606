#pragma once

#include <optional>

#include "platform/host/clock.h"
#include "platform/host/dialog_manager.h"

namespace host {

// Who acts on a headless dialog: a script in a test, the scripted operator in the tool. It sees
// the dialog as a person watching the screen would.
class HeadlessDriver {
 public:
  virtual ~HeadlessDriver() = default;
  // The dialog and its controls exist; its set-up message follows.
  virtual void opened(Dialog&) {}
  // A control's state changed (text, enabled, progress).
  virtual void changed(Dialog&, const Control&) {}
  // The dialog is idle at the clock's time; the driver may tap through `input`, as the renderer's
  // own loop would (each tap returns once handled).
  virtual void idle(Dialog& dialog, DialogInput& input) = 0;
  // When the driver next wants to act: later than now, or never.
  virtual std::optional<Milliseconds> nextWake() const = 0;
};

// Keeps the controls' state in memory; its loop serves timers on the host clock, messages posted
// from outside and the driver, if there is one.
class HeadlessRenderer final : public Renderer {
 public:
  explicit HeadlessRenderer(Clock& clock, HeadlessDriver* driver = nullptr)
      : clock_(clock), driver_(driver) {}

  void created(Dialog& dialog) override;
  void changed(Dialog& dialog, const Control& control) override;
  void run(Dialog& dialog, DialogInput& input) override;
  // Whether the last loop stopped because nothing could happen any more.
  bool stalled() const { return stalled_; }

 private:
  Clock& clock_;
  HeadlessDriver* driver_;
  bool stalled_ = false;
};

}  // namespace host
