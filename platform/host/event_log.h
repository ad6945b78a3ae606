#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host/clock.h"
#include "platform/host/message_presenter.h"

namespace host {

// Told, in order, what the logic asks of the platform as the host carries it out: tests hold a
// whole run to a transcript with it. Controls are named by their ids.
class EventLog {
 public:
  virtual ~EventLog() = default;
  virtual void paused(Milliseconds length) = 0;
  virtual void traced(std::string_view text) = 0;
  // Before the box is shown, as the logic asked for it.
  virtual void boxShown(const MessageBoxRequest& box) = 0;
  // `input` is the caller's record; it is told before the request and again once it returns.
  virtual void requesting(std::uint32_t code, const void* input, std::uint32_t declaredLength) = 0;
  virtual void requested(bool succeeded, const void* input) = 0;
  virtual void enabled(int control, bool enable) = 0;
  virtual void progressRange(int control, int low, int high) = 0;
  virtual void progressPosition(int control, int position) = 0;
  virtual void textSet(int control, std::u16string_view text) = 0;
  virtual void timerStarted(std::uintptr_t id, unsigned interval, std::uintptr_t result) = 0;
  virtual void timerStopped(std::uintptr_t id, bool stopped) = 0;
  virtual void dialogEnded(std::intptr_t result) = 0;
};

}  // namespace host
