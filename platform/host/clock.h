#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace host {

using Milliseconds = std::chrono::milliseconds;

// One clock serves pauses, dialog timers and the emulated gauge.
class Clock {
 public:
  virtual ~Clock() = default;
  // Time since the clock started.
  virtual Milliseconds now() const = 0;
  // A pause the logic asked for: the calling thread is blocked for its whole length.
  virtual void pause(Milliseconds duration) = 0;
  // A wait of the dialog loop until `deadline` (time since start).
  virtual void waitUntil(Milliseconds deadline) = 0;
  virtual bool isVirtual() const = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  Milliseconds now() const override;
  void pause(Milliseconds duration) override;
  void waitUntil(Milliseconds deadline) override;
  bool isVirtual() const override { return false; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Advances instantly; keeps the pauses asked of it so tests can check the gauge's timing.
class VirtualClock final : public Clock {
 public:
  Milliseconds now() const override { return now_; }
  void pause(Milliseconds duration) override;
  void waitUntil(Milliseconds deadline) override;
  bool isVirtual() const override { return true; }

  const std::vector<Milliseconds>& pauses() const { return pauses_; }
  Milliseconds totalPaused() const;

 private:
  Milliseconds now_{0};
  std::vector<Milliseconds> pauses_;
};

}  // namespace host
