#include "platform/host/clock.h"

#include <sys/prctl.h>

#include <thread>

namespace host {

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {
  // The kernel may end a sleep of this thread up to its timer slack late (50 us by default), on
  // each of an update's two hundred pauses: a pause ends when asked, not when convenient.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

Milliseconds RealClock::now() const {
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start_);
}

void RealClock::pause(Milliseconds duration) { std::this_thread::sleep_for(duration); }

void RealClock::waitUntil(Milliseconds deadline) { std::this_thread::sleep_until(start_ + deadline); }

void VirtualClock::waitUntil(Milliseconds deadline) {
  if (deadline > now_) now_ = deadline;
}

}  // namespace host
