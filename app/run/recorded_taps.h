#pragma once

#include <optional>

#include "app/outcome/update_recorder.h"
#include "platform/host/dialog.h"

namespace app {

// The run's hand on the dialog: every tap a person or the scripted operator makes goes through
// it, and once a Download DFI command has returned the run makes its record.
class RecordedTaps final : public host::DialogInput {
 public:
  RecordedTaps(host::DialogInput& dialog, UpdateRecorder& recorder) : dialog_(dialog), recorder_(recorder) {}

  bool tap(int id) override;
  void fireDueTimers() override { dialog_.fireDueTimers(); }
  std::optional<host::Milliseconds> nextTimerDue() const override { return dialog_.nextTimerDue(); }
  bool deliverPosted() override { return dialog_.deliverPosted(); }

 private:
  host::DialogInput& dialog_;
  UpdateRecorder& recorder_;
};

// Draws the dialog on `inner` and runs its loop there, with the run's taps as its input.
class RecordingRenderer final : public host::Renderer {
 public:
  RecordingRenderer(host::Renderer& inner, UpdateRecorder& recorder) : inner_(inner), recorder_(recorder) {}

  void created(host::Dialog& dialog) override { inner_.created(dialog); }
  void shellInitialised(host::Dialog& dialog) override { inner_.shellInitialised(dialog); }
  void changed(host::Dialog& dialog, const host::Control& control) override {
    inner_.changed(dialog, control);
  }
  void timersChanged(host::Dialog& dialog) override { inner_.timersChanged(dialog); }
  void run(host::Dialog& dialog, host::DialogInput& input) override;
  void destroyed(host::Dialog& dialog) override { inner_.destroyed(dialog); }
  void pause(host::Clock& clock, host::Milliseconds duration) override { inner_.pause(clock, duration); }

 private:
  host::Renderer& inner_;
  UpdateRecorder& recorder_;
};

}  // namespace app
