#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "platform/host/headless_renderer.h"

namespace test {

// Acts on a headless dialog at given clock times, as a person would.
class ScriptedDriver final : public host::HeadlessDriver {
 public:
  using Action = std::function<void(host::Dialog&)>;

  explicit ScriptedDriver(host::Clock& clock) : clock_(clock) {}

  // Steps run in the order given, each once the clock has reached its time.
  void at(host::Milliseconds time, Action action) { steps_.push_back({time, std::move(action)}); }
  void tapAt(host::Milliseconds time, int id) {
    at(time, [id](host::Dialog& dialog) { dialog.tap(id); });
  }

  void idle(host::Dialog& dialog, host::DialogInput& input) override;
  std::optional<host::Milliseconds> nextWake() const override;

 private:
  struct Step {
    host::Milliseconds time;
    Action action;
  };
  host::Clock& clock_;
  std::deque<Step> steps_;
};

}  // namespace test
