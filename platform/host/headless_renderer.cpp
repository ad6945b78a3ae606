/*
 * Runs a dialog's modal loop without a screen. Each turn delivers a posted message or lets the
 * driver act, then waits for the earliest timer or driver wake-up and fires the timers due.
 */
#include "platform/host/headless_renderer.h"

#include <algorithm>

namespace host {

namespace {

// On the real clock the loop wakes this often to deliver messages posted from outside.
constexpr Milliseconds kPostedMessagePoll{50};

}  // namespace

void HeadlessRenderer::created(Dialog& dialog) {
  if (driver_ != nullptr) driver_->opened(dialog);
}

void HeadlessRenderer::changed(Dialog& dialog, const Control& control) {
  if (driver_ != nullptr) driver_->changed(dialog, control);
}

void HeadlessRenderer::run(Dialog& dialog, DialogInput& input) {
  stalled_ = false;
  while (!dialog.ended()) {
    if (input.deliverPosted()) continue;
    if (driver_ != nullptr) driver_->idle(dialog, input);
    if (dialog.ended()) break;

    std::optional<Milliseconds> wake = dialog.nextTimerDue();
    if (driver_ != nullptr) {
      if (const auto driverWake = driver_->nextWake(); driverWake && (!wake || *driverWake < *wake))
        wake = driverWake;
    }
    if (!wake) {
      stalled_ = true;
      return;
    }
    // With a timer 200 ms away, the real clock waits at most 50 ms a turn; a virtual clock jumps
    // straight there.
    if (!clock_.isVirtual()) wake = std::min(*wake, clock_.now() + kPostedMessagePoll);
    clock_.waitUntil(*wake);
    dialog.fireDueTimers();
  }
}

}  // namespace host
