// The real clock's pauses: never shorter than asked, whatever wakes the thread, each ending at its
// own deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <optional>

#include "platform/host/clock.h"

namespace {

using host::Milliseconds;

// A signal every millisecond, caught and ignored, as held signals and timers wake a sleep.
class Interrupted {
 public:
  Interrupted() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGALRM, &action, &previous_);
    const itimerval every{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~Interrupted() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
};

TEST(RealClock, APauseNeverEndsEarlyEvenWhenSignalsWakeIt) {
  host::RealClock clock;
  for (const bool signals : {false, true}) {
    SCOPED_TRACE(signals ? "woken every millisecond" : "undisturbed");
    std::optional<Interrupted> interrupted;
    if (signals) interrupted.emplace();
    for (const Milliseconds asked : {Milliseconds(1), Milliseconds(7), Milliseconds(30)}) {
      const auto before = std::chrono::steady_clock::now();
      clock.pause(asked);
      EXPECT_GE(std::chrono::steady_clock::now() - before, asked) << asked.count() << " ms";
    }
    // A deadline is where it was set, not where the last pause happened to end.
    const Milliseconds deadline = clock.now() + Milliseconds(20);
    clock.waitUntil(deadline);
    EXPECT_GE(clock.now(), deadline);
  }
}

}  // namespace
