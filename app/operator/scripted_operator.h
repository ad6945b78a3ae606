#pragma once

#include <chrono>
#include <optional>

#include "app/operator/console.h"
#include "platform/host/clock.h"
#include "platform/host/headless_renderer.h"

namespace app {

// Runs the dialog as an operator at a production line would: waits for the first readout, with a
// wait for the current to fall below 60 mA keeps watching the readout (and gives up after that
// long), taps "Download DFI", and taps Done as soon as that tap's handling has returned. Boxes
// are answered by the console presenter; the progress bar is shown on the console.
class ScriptedOperator final : public host::HeadlessDriver {
 public:
  enum class Stage { NotOpened, WaitingForReadout, WatchingCurrent, GaveUp, Downloaded };

  ScriptedOperator(host::Clock& clock, Console& console, std::chrono::seconds waitCurrent)
      : clock_(clock), console_(console), waitCurrent_(waitCurrent) {}

  void idle(host::Dialog& dialog, host::DialogInput& input) override;
  std::optional<host::Milliseconds> nextWake() const override;
  void opened(host::Dialog& dialog) override;
  void changed(host::Dialog& dialog, const host::Control& control) override;

  Stage stage() const { return stage_; }
  // The progress bar's position as last shown; null while it never moved.
  std::optional<int> lastProgress() const { return lastProgress_; }
  // The readout as last refreshed, in mA; null while empty or showing a discharge.
  std::optional<int> lastCurrent() const { return lastCurrent_; }

 private:
  void download(host::DialogInput& input);
  void showWaiting();

  host::Clock& clock_;
  Console& console_;
  std::chrono::seconds waitCurrent_;
  Stage stage_ = Stage::NotOpened;
  int refreshes_ = 0;
  int handledRefreshes_ = 0;
  std::optional<int> lastCurrent_;
  std::optional<int> lastProgress_;
  host::Milliseconds deadline_{0};
};

// The current a readout text shows ("045" is 45 mA); null for "   " and anything else.
std::optional<int> readoutCurrent(std::u16string_view text);

}  // namespace app
