#include "app/operator/scripted_outcome.h"

#include "ui/update_dialog.h"

namespace app {

ScriptedOutcome scriptedOutcome(const ScriptedOperator& scripted, std::chrono::seconds waitCurrent,
                                const UpdateRecord* update, int heldSignal) {
  using Stage = ScriptedOperator::Stage;
  ScriptedOutcome outcome;
  const auto ended = [&outcome](std::string name, std::string line) {
    outcome.name = std::move(name);
    outcome.line = std::move(line);
  };
  // A run that never reached an update says why as its cause too.
  const auto stopped = [&](std::string name, const std::string& prefix, const std::string& why) {
    outcome.cause = why;
    ended(std::move(name), prefix + why);
  };
  const bool succeeded = update != nullptr && update->ran && update->succeeded();
  switch (scripted.stage()) {
    case Stage::NotOpened:
      stopped("no-dialog", "", "the dialog did not open");
      break;
    case Stage::WaitingForReadout:
      stopped("no-dialog", "", "the dialog stopped before its first readout");
      break;
    case Stage::WatchingCurrent:
    case Stage::GaveUp: {
      const auto current = scripted.lastCurrent();
      stopped("gave-up", "gave up: ",
              "the charging current did not fall below " + std::to_string(DOWNLOAD_CURRENT_LIMIT_MA) +
                  " mA within " + std::to_string(waitCurrent.count()) + " s (last readout: " +
                  (current ? std::to_string(*current) + " mA" : std::string("discharging")) + ")");
      break;
    }
    case Stage::Downloaded:
      if (succeeded) {
        ended("success", "the update succeeded");
      } else {
        if (update != nullptr) outcome.cause = update->cause;
        ended("failure", outcome.cause ? "the update failed: " + *outcome.cause : "the update failed");
      }
      break;
  }
  if (heldSignal != 0) outcome.name = "interrupted";
  // A held signal skips the confirmation: then only the update's own first error says it failed.
  const bool failed = heldSignal != 0 ? update != nullptr && update->logic.stop != DFI_STOP_NONE : !succeeded;
  outcome.end = Ending{failed, heldSignal, false};
  return outcome;
}

}  // namespace app
