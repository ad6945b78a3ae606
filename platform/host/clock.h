#pragma once

#include <chrono>
#include <cstdint>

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

// Advances instantly.
class VirtualClock final : public Clock {
 public:
  Milliseconds now() const override { return now_; }
  void pause(Milliseconds duration) override { now_ += duration; }
  void waitUntil(Milliseconds deadline) override;
  bool isVirtual() const override { return true; }

 private:
  Milliseconds now_{0};
};

}  // namespace host
