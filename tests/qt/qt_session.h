#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/host/clock.h"
#include "platform/qt/qt_frontend.h"

namespace test {

// Skips pauses as the virtual clock does, and lets a test look at the screen during each one:
// the UI thread is blocked then, as on the device. With `realTime` it keeps real time from there
// on, and the renderer serves the window during pauses as it does on the real clock.
class PausingClock final : public host::Clock {
 public:
  using Hook = std::function<void(host::Milliseconds)>;

  host::Milliseconds now() const override {
    if (!realSince_) return inner_.now();
    return realFrom_ +
           std::chrono::duration_cast<host::Milliseconds>(std::chrono::steady_clock::now() - *realSince_);
  }
  void pause(host::Milliseconds duration) override {
    if (onPause) onPause(duration);
    if (realSince_) return std::this_thread::sleep_for(duration);
    inner_.pause(duration);
  }
  void waitUntil(host::Milliseconds deadline) override {
    if (realSince_) return std::this_thread::sleep_for(deadline - now());
    inner_.waitUntil(deadline);
  }
  bool isVirtual() const override { return !realSince_; }
  void realTime(bool real) {
    if (real == realSince_.has_value()) return;
    if (real) {
      realFrom_ = inner_.now();
      realSince_ = std::chrono::steady_clock::now();
    } else {
      inner_.waitUntil(now());
      realSince_.reset();
    }
  }

  Hook onPause;

 private:
  host::VirtualClock inner_;
  host::Milliseconds realFrom_{0};
  std::optional<std::chrono::steady_clock::time_point> realSince_;
};

// The Qt frontend, loaded once for the whole test program through the tool's own loader; with
// `fullScreen`, as --fullscreen loads it.
class QtSession {
 public:
  QtSession(int& argc, char** argv, bool fullScreen);
  ~QtSession();
  bool loaded() const { return static_cast<bool>(loaded_); }
  const std::string& error() const { return loaded_.error().line; }

  static QtSession& current();
  qtui::Frontend& frontend() { return **loaded_; }
  PausingClock& clock() { return clock_; }

 private:
  PausingClock clock_;
  host::Result<std::unique_ptr<qtui::Frontend>> loaded_;
};

}  // namespace test
