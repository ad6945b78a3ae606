#include "platform/host/clock.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace host {

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {
  // The kernel may end a sleep of this thread up to its timer slack late (50 us by default), on
  // each of an update's two hundred pauses: a pause ends when asked, not when convenient.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

Milliseconds RealClock::now() const {
  // The cast drops fractions: 1.9 ms reads as 1.
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start_);
}

namespace {

// The kernel wakes a sleeper some tens of microseconds after its deadline (the timer's interrupt,
// then the scheduler), on each of an update's two hundred pauses. The sleep ends this much before
// the deadline; the rest is waited out on the clock itself, which is read without a system call.
constexpr auto kWakeUpMargin = std::chrono::microseconds(200);

// Until `deadline` of the monotonic clock, which steady_clock reads: a signal that wakes the sleep
// early, or a slow return from it, moves no later deadline.
void sleepUntil(std::chrono::steady_clock::time_point deadline) {
  const auto since = (deadline - kWakeUpMargin).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const timespec at{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
  while (std::chrono::steady_clock::now() < deadline) {
  }
}

}  // namespace

void RealClock::pause(Milliseconds duration) { sleepUntil(std::chrono::steady_clock::now() + duration); }

void RealClock::waitUntil(Milliseconds deadline) { sleepUntil(start_ + deadline); }

void VirtualClock::waitUntil(Milliseconds deadline) {
  // A past deadline must not turn time back: at 50 ms, waiting until 30 leaves 50.
  if (deadline > now_) now_ = deadline;
}

}  // namespace host
