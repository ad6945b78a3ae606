#include "app/outcome/verdict.h"

namespace app {

Verdict verdictOf(const RunFacts& facts) {
  Verdict verdict;
  const UpdateRecord* command = facts.command;
  const int heldSignal = command != nullptr ? command->heldSignal : 0;
  const bool succeeded = command != nullptr && command->ran && command->succeeded;
  bool failed = !succeeded;
  switch (facts.end) {
    case OperatorEnd::PersonClosed:
      // The person saw the outcome; the dialog closing is no failure of the tool.
      verdict.name = "closed";
      failed = false;
      break;
    case OperatorEnd::Checked:
      failed = facts.why.has_value();
      verdict.name = failed ? "failure" : "success";
      verdict.cause = facts.why;
      break;
    case OperatorEnd::NoDialog:
      verdict.name = "no-dialog";
      verdict.cause = facts.why;
      verdict.line = facts.why.value_or("");
      break;
    case OperatorEnd::GaveUp:
      verdict.name = "gave-up";
      verdict.cause = facts.why;
      verdict.line = "gave up: " + facts.why.value_or("");
      break;
    case OperatorEnd::Tapped:
      if (succeeded) {
        verdict.name = "success";
        verdict.line = "the update succeeded";
      } else {
        verdict.name = "failure";
        if (command != nullptr) verdict.cause = command->cause;
        verdict.line = verdict.cause ? "the update failed: " + *verdict.cause : "the update failed";
      }
      break;
  }
  if (heldSignal != 0 && facts.end != OperatorEnd::PersonClosed) {
    verdict.name = "interrupted";
    // A held signal skips the confirmation: then only the update's own first error says it failed.
    failed = command != nullptr && command->logic.stop != DFI_STOP_NONE;
  }
  verdict.end = Ending{failed, heldSignal, false};
  return verdict;
}

}  // namespace app
