#include "tests/support/scripted_driver.h"

namespace test {

void ScriptedDriver::idle(host::Dialog& dialog, host::DialogInput&) {
  while (!steps_.empty() && steps_.front().time <= clock_.now() && !dialog.ended()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step.action(dialog);
  }
}

std::optional<host::Milliseconds> ScriptedDriver::nextWake() const {
  if (steps_.empty()) return std::nullopt;
  return steps_.front().time;
}

}  // namespace test
