#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/operator/scripted_operator.h"
#include "app/outcome/exit_status.h"
#include "app/outcome/update_record.h"

namespace app {

// How the scripted operator's run ended: what its result line, its report and its exit status say.
struct ScriptedOutcome {
  std::string name;  // success, failure, gave-up, no-dialog, interrupted
  // Why the update failed, where more is known than "the update failed".
  std::optional<std::string> cause;
  // What the result line says after "result: ".
  std::string line;
  // What the exit status is read from; whether the outputs are whole is known last.
  Ending end;
};

// `update` is the record of the one tap of Download DFI, if the operator came to it; `heldSignal`
// the signal that ended the run after ROM mode, or 0.
ScriptedOutcome scriptedOutcome(const ScriptedOperator& scripted, std::chrono::seconds waitCurrent,
                                const UpdateRecord* update, int heldSignal);

}  // namespace app
