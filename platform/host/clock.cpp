#include "platform/host/clock.h"

#include <thread>

namespace host {

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

Milliseconds RealClock::now() const {
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start_);
}

void RealClock::pause(Milliseconds duration) { std::this_thread::sleep_for(duration); }

void RealClock::waitUntil(Milliseconds deadline) { std::this_thread::sleep_until(start_ + deadline); }

void VirtualClock::waitUntil(Milliseconds deadline) {
  if (deadline > now_) now_ = deadline;
}

}  // namespace host
