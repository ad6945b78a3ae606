/*
 * Implements two clocks: one really blocks the thread, the other only moves a counter.
 */
#include "platform/host/clock.h"

#include <numeric>
#include <thread>

namespace host {

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

Milliseconds RealClock::now() const {
  // The cast drops fractions: 1.9 ms reads as 1.
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start_);
}

void RealClock::pause(Milliseconds duration) { std::this_thread::sleep_for(duration); }

void RealClock::waitUntil(Milliseconds deadline) { std::this_thread::sleep_until(start_ + deadline); }

void VirtualClock::pause(Milliseconds duration) {
  pauses_.push_back(duration);
  now_ += duration;
}

void VirtualClock::waitUntil(Milliseconds deadline) {
  // A past deadline must not turn time back: at 50 ms, waiting until 30 leaves 50.
  if (deadline > now_) now_ = deadline;
}

Milliseconds VirtualClock::totalPaused() const {
  return std::accumulate(pauses_.begin(), pauses_.end(), Milliseconds{0});
}

}  // namespace host
