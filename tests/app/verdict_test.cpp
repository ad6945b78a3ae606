#include "app/outcome/verdict.h"

#include <gtest/gtest.h>

namespace {

app::UpdateRecord command(DfiOutcome outcome, DfiStop stop = DFI_STOP_NONE,
                          std::optional<std::string> cause = std::nullopt) {
  app::UpdateRecord record;
  record.logic.outcome = outcome;
  record.logic.stop = stop;
  record.succeeded = app::commandSucceeded(record.logic);
  record.cause = std::move(cause);
  return record;
}

// The same command, with a signal held through it.
app::UpdateRecord heldBy(app::UpdateRecord record, int signal) {
  record.heldSignal = signal;
  return record;
}

app::RunFacts tapped(const app::UpdateRecord* record) {
  return {app::OperatorEnd::Tapped, std::nullopt, record};
}

app::RunFacts ended(app::OperatorEnd end, std::optional<std::string> why = std::nullopt,
                    const app::UpdateRecord* record = nullptr) {
  return {end, std::move(why), record};
}

// Each way a run ends, to what it says of itself and its exit status.
TEST(Verdict, IsDrawnFromTheCommandTheOperatorAndAHeldSignal) {
  const app::UpdateRecord success = command(DFI_OUTCOME_SUCCESS);
  const app::UpdateRecord second = command(DFI_OUTCOME_SUCCESS_SECOND_ENABLE);
  const app::UpdateRecord itFail = command(DFI_OUTCOME_IT_ENABLE_FAIL);
  const app::UpdateRecord rowRefused =
      command(DFI_OUTCOME_NOT_PROGRAMMED, DFI_STOP_ROW_NOT_WRITTEN, "the gauge refused data flash row 5");
  const app::UpdateRecord skipped = command(DFI_OUTCOME_NONE);
  app::UpdateRecord refusedAtTheGate = command(DFI_OUTCOME_NONE, DFI_STOP_CURRENT_TOO_HIGH);
  refusedAtTheGate.ran = false;
  const app::UpdateRecord skippedBy15 = heldBy(skipped, 15);
  const app::UpdateRecord rowRefusedBy2 = heldBy(rowRefused, 2);
  struct Case {
    const char* what;
    app::RunFacts facts;
    std::string name;
    std::string line;
    int exitStatus;
  };
  using app::OperatorEnd;
  const Case cases[] = {
      {"success", tapped(&success), "success", "the update succeeded", 0},
      {"success at the second enable", tapped(&second), "success", "the update succeeded", 0},
      {"Impedance Track never ran", tapped(&itFail), "failure", "the update failed", 1},
      {"a refused row", tapped(&rowRefused), "failure",
       "the update failed: the gauge refused data flash row 5", 1},
      {"a gate that refused", tapped(&refusedAtTheGate), "failure", "the update failed", 1},
      {"no command", tapped(nullptr), "failure", "the update failed", 1},
      {"no dialog", ended(OperatorEnd::NoDialog, "the dialog did not open"), "no-dialog",
       "the dialog did not open", 1},
      {"gave up", ended(OperatorEnd::GaveUp, "the current stayed high"), "gave-up",
       "gave up: the current stayed high", 1},
      {"a signal after ROM mode, nothing wrong", tapped(&skippedBy15), "interrupted", "the update failed",
       143},
      {"a signal after a row was refused", tapped(&rowRefusedBy2), "interrupted",
       "the update failed: the gauge refused data flash row 5", 1},
      {"a person closed the dialog after a failure",
       ended(OperatorEnd::PersonClosed, std::nullopt, &rowRefused), "closed", "", 0},
      {"a person's run ended by a signal", ended(OperatorEnd::PersonClosed, std::nullopt, &skippedBy15),
       "closed", "", 143},
      {"a check that can start", ended(OperatorEnd::Checked), "success", "", 0},
      {"a check that cannot", ended(OperatorEnd::Checked, "no full-access key is set"), "failure", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const app::Verdict verdict = app::verdictOf(c.facts);
    EXPECT_EQ(verdict.name, c.name);
    EXPECT_EQ(verdict.line, c.line);
    EXPECT_EQ(app::exitStatusOf(verdict.end), c.exitStatus);
  }
}

// An output that lost a write turns a success into status 3, never a failure into one.
TEST(Verdict, AnIncompleteOutputComesAfterAFailureAndASignal) {
  const app::UpdateRecord success = command(DFI_OUTCOME_SUCCESS);
  const app::UpdateRecord rowRefused =
      command(DFI_OUTCOME_NOT_PROGRAMMED, DFI_STOP_ROW_NOT_WRITTEN, "the gauge refused data flash row 5");
  const app::UpdateRecord successBy15 = heldBy(success, 15);
  for (const auto& [record, status] :
       {std::pair{&success, 3}, std::pair{&rowRefused, 1}, std::pair{&successBy15, 143}}) {
    app::Verdict verdict = app::verdictOf(tapped(record));
    verdict.end.outputIncomplete = true;
    EXPECT_EQ(app::exitStatusOf(verdict.end), status);
  }
}

}  // namespace
