#pragma once

#include <functional>
#include <memory>

#include "platform/host/clock.h"
#include "platform/qt/qt_frontend.h"

namespace test {

// Skips pauses as the virtual clock does, and lets a test look at the screen during each one:
// the UI thread is blocked then, as on the device.
class PausingClock final : public host::Clock {
 public:
  using Hook = std::function<void(host::Milliseconds)>;

  host::Milliseconds now() const override { return inner_.now(); }
  void pause(host::Milliseconds duration) override {
    if (onPause) onPause(duration);
    inner_.pause(duration);
  }
  void waitUntil(host::Milliseconds deadline) override { inner_.waitUntil(deadline); }
  bool isVirtual() const override { return true; }

  Hook onPause;

 private:
  host::VirtualClock inner_;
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
