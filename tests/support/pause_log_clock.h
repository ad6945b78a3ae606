#pragma once

#include <numeric>
#include <vector>

#include "platform/host/clock.h"

namespace test {

// The virtual clock, keeping every pause asked of it so tests can check the gauge's timing.
class PauseLogClock final : public host::Clock {
 public:
  host::Milliseconds now() const override { return clock_.now(); }
  void pause(host::Milliseconds duration) override {
    pauses_.push_back(duration);
    clock_.pause(duration);
  }
  void waitUntil(host::Milliseconds deadline) override { clock_.waitUntil(deadline); }
  bool isVirtual() const override { return true; }

  const std::vector<host::Milliseconds>& pauses() const { return pauses_; }
  host::Milliseconds totalPaused() const {
    return std::accumulate(pauses_.begin(), pauses_.end(), host::Milliseconds{0});
  }

 private:
  host::VirtualClock clock_;
  std::vector<host::Milliseconds> pauses_;
};

}  // namespace test
