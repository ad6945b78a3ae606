#pragma once

#include <optional>
#include <string>

#include "app/outcome/exit_status.h"
#include "app/outcome/update_record.h"
#include "update/update.h"

namespace app {

// Whether a Download DFI command updated the battery: the confirmation saw Impedance Track run.
constexpr bool commandSucceeded(const DfiRunRecord& run) {
  return run.outcome == DFI_OUTCOME_SUCCESS || run.outcome == DFI_OUTCOME_SUCCESS_SECOND_ENABLE;
}

// How the operator's part of a run ended.
enum class OperatorEnd {
  PersonClosed,  // a person closed the dialog, having seen every outcome on it
  Checked,       // --check looked and wrote nothing
  NoDialog,      // the scripted operator saw no dialog, or no first readout
  GaveUp,        // it waited in vain for the current to fall
  Tapped,        // it tapped Download DFI
};

// What a run's verdict is drawn from.
struct RunFacts {
  OperatorEnd end = OperatorEnd::Tapped;
  // NoDialog and GaveUp: why; Checked: why no update can start now, none when one can.
  std::optional<std::string> why;
  // The record of the run's last command (a signal held through it ended the run); null for none.
  const UpdateRecord* command = nullptr;
};

// What a run says of itself: the report, the result line, the exit status.
struct Verdict {
  std::string name;  // success, failure, gave-up, no-dialog, interrupted; closed for a person's run
  // Why it failed, where more is known than that it did.
  std::optional<std::string> cause;
  // What the scripted operator's result line says after "result: ".
  std::string line;
  // What the exit status is read from; whether the outputs are whole is known last, and noted there.
  Ending end;
};

// The one place a run's success is decided.
Verdict verdictOf(const RunFacts& facts);

}  // namespace app
