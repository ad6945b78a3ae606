#pragma once

#include <optional>

#include "platform/host/clock.h"
#include "platform/host/dialog_manager.h"

namespace host {

// Who acts on a headless dialog: a script in a test, the scripted operator in the tool.
class HeadlessDriver {
 public:
  virtual ~HeadlessDriver() = default;
  // The dialog is idle at the clock's time; the driver may tap (each tap returns once handled).
  virtual void idle(Dialog& dialog) = 0;
  // When the driver next wants to act: later than now, or never.
  virtual std::optional<Milliseconds> nextWake() const = 0;
};

// Keeps the controls' state in memory; its loop serves timers on the host clock and the driver.
class HeadlessRenderer final : public Renderer {
 public:
  explicit HeadlessRenderer(Clock& clock) : clock_(clock) {}

  void setDriver(HeadlessDriver* driver) { driver_ = driver; }
  void setManager(DialogManager* manager) { manager_ = manager; }
  void run(Dialog& dialog) override;
  // Whether the last loop stopped because nothing could happen any more.
  bool stalled() const { return stalled_; }

 private:
  Clock& clock_;
  HeadlessDriver* driver_ = nullptr;
  DialogManager* manager_ = nullptr;
  bool stalled_ = false;
};

}  // namespace host
