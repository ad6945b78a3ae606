#include "app/operator/scripted_run.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "app/operator/console.h"
#include "app/operator/scripted_operator.h"
#include "app/outcome/image_match.h"
#include "app/outcome/run_document.h"
#include "app/outcome/verdict.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/text.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace app {

namespace {

// How the scripted operator ended, in the verdict's terms; `command` is the record of its one tap.
RunFacts factsOf(const ScriptedOperator& scripted, std::chrono::seconds waitCurrent,
                 const UpdateRecord* command) {
  using Stage = ScriptedOperator::Stage;
  switch (scripted.stage()) {
    case Stage::NotOpened:
      return {OperatorEnd::NoDialog, "the dialog did not open", command};
    case Stage::WaitingForReadout:
      return {OperatorEnd::NoDialog, "the dialog stopped before its first readout", command};
    case Stage::WatchingCurrent:
    case Stage::GaveUp: {
      const auto current = scripted.lastCurrent();
      return {OperatorEnd::GaveUp,
              "the charging current did not fall below " + std::to_string(DOWNLOAD_CURRENT_LIMIT_MA) +
                  " mA within " + std::to_string(waitCurrent.count()) + " s (last readout: " +
                  (current ? std::to_string(*current) + " mA" : std::string("discharging")) + ")",
              command};
    }
    case Stage::Downloaded:
      break;
  }
  return {OperatorEnd::Tapped, std::nullopt, command};
}

}  // namespace

int runScripted(Station& run, std::ostream& out, std::ostream& err, const Environment& environment) {
  const Options& options = run.options();
  Console console(out, environment.outputIsTerminal);
  ConsolePresenter presenter(console);
  ScriptedOperator scripted(run.clock(), console, options.waitCurrent);
  host::HeadlessRenderer headless(run.clock(), &scripted);

  RunDocument report;
  report.started = std::chrono::system_clock::now();
  const auto clockStart = run.clock().now();
  auto updates = run.runDialog(presenter, headless, err);
  report.ended = std::chrono::system_clock::now();
  report.clockTime = run.clock().now() - clockStart;
  run.tellLostState(err);

  // The scripted operator taps once: its command's record holds the run's outcome.
  const UpdateRecord* update = updates.empty() ? nullptr : &updates.back();
  Verdict outcome = verdictOf(factsOf(scripted, options.waitCurrent, update));
  std::string closing = "result: " + outcome.line;
  nlohmann::ordered_json dataFlash = nullptr;
  if (const auto* sim = run.bus().simulated()) {
    const auto equals = imageMatching(run.root(), sim->dataFlash());
    closing += equals ? "; the emulated gauge's data flash now equals " + host::toUtf8(*equals)
                      : std::string("; the emulated gauge's data flash equals neither image file");
    dataFlash = {{"equals", equals ? nlohmann::ordered_json(wholeHostPath(run.root(), *equals))
                                   : nlohmann::ordered_json(nullptr)}};
  }
  console.line(closing);

  outcome.end.outputIncomplete = !run.outputsWhole(out, err);
  report.outcome = outcome.name;
  report.cause = outcome.cause;
  report.exitStatus = exitStatusOf(outcome.end);
  report.boxes = presenter.boxes();
  report.record = baseRecord(options.bus, true);
  report.logged = update != nullptr && update->ran;
  if (report.logged) {
    report.record = *update;
    if (update->logic.imagePath != nullptr) report.image = run.root().hostPath(update->logic.imagePath);
  }
  if (update != nullptr) report.pendingRecords = update->journalEntries;
  const auto lastProgress = scripted.lastProgress();
  const nlohmann::ordered_json section = {
      {"second_attempt", report.record.outcome == "success-second-attempt"},
      {"last_progress", lastProgress ? nlohmann::ordered_json(*lastProgress) : nullptr},
      {"data_flash", dataFlash},
  };
  if (run.report()) {
    if (const auto written = run.report()->write(runDocumentText(report, section, run.root())); !written) {
      tell(err, written.error().line);
      outcome.end.outputIncomplete = true;
    }
  }
  return exitStatusOf(outcome.end);
}

}  // namespace app
