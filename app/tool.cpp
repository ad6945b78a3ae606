#include "app/tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/console_presenter.h"
#include "app/device_folder_check.h"
#include "app/exit_status.h"
#include "app/failure_cause.h"
#include "app/gauge_bus.h"
#include "app/gauge_check.h"
#include "app/image_match.h"
#include "app/logic_run.h"
#include "app/outputs.h"
#include "app/outside_messages.h"
#include "app/refusal_box.h"
#include "app/run_locks.h"
#include "app/run_report.h"
#include "app/scripted_operator.h"
#include "app/settings_file.h"
#include "app/update_recorder.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/input_file.h"
#include "platform/host/services.h"
#include "platform/host/termination.h"
#include "platform/host/text.h"
#include "platform/qt/qt_frontend.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace app {

namespace {

int refuse(std::ostream& err, const std::string& why) {
  tell(err, why);
  return kExitBadSetup;
}

// Whether the run is a person's, as far as it can be told before its options are whole: the
// default operator is a person, unless the arguments or the settings ask for a run on the terminal.
bool forPerson(int argc, char** argv, const std::optional<CommandLine>& commandLine,
               const std::optional<SettingsFile>& settings) {
  if (commandLine) {
    if (commandLine->check) return false;
    if (const auto given = commandLine->values.find("operator"); given != commandLine->values.end())
      return given->second != "auto";
    if (settings) {
      const auto set = settings->values.find("operator");
      return set == settings->values.end() || set->second.value != "auto";
    }
    return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--check" || argument == "--operator=auto") return false;
    if (argument == "--operator" && i + 1 < argc && std::string_view(argv[i + 1]) == "auto") return false;
  }
  return true;
}

// The options, and the settings file among the run's inputs.
std::optional<Options> configure(int argc, char** argv, std::ostream& out, std::ostream& err,
                                 const Environment& environment, std::vector<Input>& inputs, int& exitStatus,
                                 bool& person) {
  const auto commandLine = parseCommandLine(argc, argv, out, err, exitStatus);
  person = forPerson(argc, argv, commandLine, std::nullopt);
  if (!commandLine) return std::nullopt;
  std::string error;
  std::optional<SettingsFile> settings;
  if (const auto file = findSettingsFile(commandLine->config, environment)) {
    settings = loadSettings(*file, error);
    if (!settings) {
      exitStatus = refuse(err, error);
      return std::nullopt;
    }
    inputs.push_back(Input{"the settings file " + settings->path.string(), settings->status});
  }
  person = forPerson(argc, argv, commandLine, settings);
  auto options = resolveOptions(*commandLine, settings, environment, error);
  // The key's text is read: the parsed key is all the run keeps.
  if (environment.forget) environment.forget(kKeyVariable);
  if (settings) {
    if (const auto key = settings->values.find("full_access_key"); key != settings->values.end())
      host::wipe(key->second.value);
  }
  if (!options) exitStatus = refuse(err, error);
  return options;
}

// What a run's logic reaches through the platform calls, but the dialog's face and the boxes.
struct Rig {
  host::Clock* clock = nullptr;
  Outputs outputs;
  // Standard error with -v, else nowhere; unless a trace file was asked for.
  std::unique_ptr<host::TraceSink> console;
  host::TraceSink* trace = nullptr;
  // Over either, one write per trace line.
  std::optional<host::LineTraceSink> lines;
  std::unique_ptr<GaugeBus> bus;
  std::unique_ptr<host::DeviceRoot> root;
};

std::unique_ptr<host::Clock> makeClock(const Options& options) {
  if (options.clock == ClockKind::Virtual) return std::make_unique<host::VirtualClock>();
  return std::make_unique<host::RealClock>();
}

// The files the gauge's side reads: the emulated gauge's state and the images it may be given.
void addGaugeInputs(const Options& options, host::DeviceRoot& root, std::vector<Input>& inputs) {
  struct stat status {};
  if (options.simulated() && ::stat(options.simState.c_str(), &status) == 0)
    inputs.push_back(Input{"the emulated gauge's state file " + options.simState.string(), status});
  for (const LPCWSTR image : {DFI_IMAGE_FW127, DFI_IMAGE_FW130}) {
    const auto place = root.locate(image);
    if (place && ::fstatat(place->folder.fd(), place->name.c_str(), &status, 0) == 0)
      inputs.push_back(Input{"the image " + host::toUtf8(image), status});
  }
}

std::unique_ptr<Rig> makeRig(const Options& options, const Environment& environment, host::Clock& clock,
                             std::vector<Input> inputs, std::ostream& err, std::string& error) {
  auto rig = std::make_unique<Rig>();
  rig->clock = &clock;
  // The gauge's side first: an unusable adapter or state file stops the run before any output is made.
  rig->bus = GaugeBus::open(options, environment.devices, *rig->clock, err, error);
  if (!rig->bus) return nullptr;
  rig->root = std::make_unique<host::DeviceRoot>(options.root);
  addGaugeInputs(options, *rig->root, inputs);
  auto outputs = openOutputs(options, inputs, error);
  if (!outputs) return nullptr;
  rig->outputs = std::move(*outputs);
  if (rig->outputs.busLog) rig->bus->logTo(rig->outputs.busLog->stream());
  if (rig->outputs.trace) {
    rig->trace = rig->outputs.trace.get();
  } else {
    // Some 40 KB of transfer lines per update would bury what the terminal has to say.
    rig->console = options.verbose
                       ? std::unique_ptr<host::TraceSink>(std::make_unique<host::StreamTraceSink>(stderr))
                       : std::make_unique<host::DiscardingTraceSink>();
    rig->trace = rig->console.get();
  }
  rig->lines.emplace(*rig->trace);
  rig->trace = &*rig->lines;
  return rig;
}

// Says once each output that lost a write; true when every one is whole.
bool outputsWhole(const Rig& rig, std::ostream& out, std::ostream& err) {
  bool whole = true;
  for (const StreamingOutput* output : {rig.outputs.trace.get(), rig.outputs.busLog.get()}) {
    if (output == nullptr) continue;
    if (const auto line = output->incomplete()) {
      tell(err, *line);
      whole = false;
    }
  }
  if (!out) {
    tell(err, "standard output is incomplete: a write to it failed");
    whole = false;
  }
  return whole;
}

// Runs the dialog; returns the record of each update it made, as the system log has it.
std::vector<UpdateRecord> runDialog(Rig& rig, const Options& options, host::MessagePresenter& presenter,
                                    host::Renderer& renderer, std::ostream& err) {
  const SystemLog log(options.syslogSocket);
  const auto causeOf = [&rig, &options](const std::vector<host::MessageBoxRequest>& boxes) {
    return failureCause(rig.bus->facts(), boxes, options.root);
  };
  // The host's own messages are no trace line: with -v they go to standard error as they come.
  host::HostNotes notes;
  if (options.verbose) notes = host::HostNotes([&err](const std::string& note) { tell(err, note); });
  UpdateRecorder recorder(presenter, *rig.clock, log, baseRecord(options.bus, options.scripted()), causeOf,
                          err, &notes);
  LogicRun run(RunParts{*rig.clock, recorder, renderer, rig.bus->backend(), *rig.root, *rig.trace,
                        options.key, &notes});
  run.dialogs().observe(&recorder);
  OutsideMessages outside(run.dialogs());
  run.runWinMain();
  run.dialogs().observe(nullptr);
  return recorder.records();
}

// The emulated gauge's state goes into its file when the run is done; the user should know when it
// could not.
void tellLostState(Rig& rig, std::ostream& err) {
  auto* sim = rig.bus->simulated();
  if (sim != nullptr && !sim->save()) tell(err, *sim->writeBackError());
}

// When a gauge in ROM mode can't be resumed because records of both firmware versions are pending,
// the operator needs to know which batteries they stand for.
std::vector<std::string> disagreeingRecords(const Rig& rig, const std::vector<host::MessageBoxRequest>& boxes,
                                            std::ostream& err) {
  const auto unknown = [](const host::MessageBoxRequest& box) {
    return box.text == u" Gauge is in ROM mode, DFI to resume unknown ";
  };
  std::vector<std::string> names;
  const host::DeviceFolder* top = rig.root->openFolder(u"\\");
  const host::DeviceFolder* dfi = rig.root->openFolder(u"\\DFI");
  if (std::none_of(boxes.begin(), boxes.end(), unknown) || top == nullptr || dfi == nullptr) return names;
  const auto folder = rig.root->path() / top->entry("DFI") / dfi->entry("Interrupted");
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".rec") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string line = "records pending in " + folder.string() + ":";
  for (const auto& name : names) line += " " + name;
  tell(err, line);
  return names;
}

// What the result line says after "result: ".
std::string closingLine(const ScriptedOperator& scripted, const Options& options, bool succeeded,
                        const std::optional<std::string>& cause) {
  using Stage = ScriptedOperator::Stage;
  switch (scripted.stage()) {
    case Stage::NotOpened:
      return "the dialog did not open";
    case Stage::WaitingForReadout:
      return "the dialog stopped before its first readout";
    case Stage::WatchingCurrent:
    case Stage::GaveUp: {
      const auto current = scripted.lastCurrent();
      return "gave up: the charging current did not fall below " + std::to_string(DOWNLOAD_CURRENT_LIMIT_MA) +
             " mA within " + std::to_string(options.waitCurrent.count()) + " s (last readout: " +
             (current ? std::to_string(*current) + " mA" : std::string("discharging")) + ")";
    }
    case Stage::Downloaded:
      break;
  }
  if (succeeded) return "the update succeeded";
  return cause ? "the update failed: " + *cause : "the update failed";
}

std::string outcomeName(const ScriptedOperator& scripted, bool succeeded) {
  using Stage = ScriptedOperator::Stage;
  if (succeeded) return "success";
  if (scripted.stage() == Stage::GaveUp || scripted.stage() == Stage::WatchingCurrent) return "gave-up";
  if (scripted.stage() != Stage::Downloaded) return "no-dialog";
  return "failure";
}

int runScripted(Rig& rig, const Options& options, std::ostream& out, std::ostream& err,
                const Environment& environment) {
  Console console(out, environment.outputIsTerminal);
  ConsolePresenter presenter(console);
  ScriptedOperator scripted(*rig.clock, console, options.waitCurrent);
  host::HeadlessRenderer headless(*rig.clock, &scripted);

  RunReport report;
  report.started = std::chrono::system_clock::now();
  const auto clockStart = rig.clock->now();
  auto updates = runDialog(rig, options, presenter, headless, err);
  report.ended = std::chrono::system_clock::now();
  report.clockTime = rig.clock->now() - clockStart;
  tellLostState(rig, err);

  const auto& boxes = presenter.boxes();
  // The scripted operator taps once: its update's record holds the run's outcome.
  const bool succeeded = !updates.empty() && updates.back().succeeded();
  if (!succeeded && scripted.stage() == ScriptedOperator::Stage::Downloaded)
    report.cause = failureCause(rig.bus->facts(), boxes, options.root);
  std::string closing = "result: " + closingLine(scripted, options, succeeded, report.cause);
  if (const auto* sim = rig.bus->simulated()) {
    report.dataFlashImage = imageMatching(*rig.root, sim->dataFlash());
    closing += *report.dataFlashImage
                   ? "; the emulated gauge's data flash now equals " + host::toUtf8(**report.dataFlashImage)
                   : std::string("; the emulated gauge's data flash equals neither image file");
  }
  console.line(closing);

  report.outcome = outcomeName(scripted, succeeded);
  const int signal = host::heldSignal();
  if (signal != 0) report.outcome = "interrupted";
  // A held signal skips the confirmation: then only a box the programming showed says it failed.
  RunEnd end{signal != 0 ? !boxes.empty() : !succeeded, signal, !outputsWhole(rig, out, err)};
  report.exitStatus = exitStatusOf(end);
  report.boxes = boxes;
  report.lastProgress = scripted.lastProgress();
  if (!updates.empty()) report.update = std::move(updates.back());
  report.pendingRecords = disagreeingRecords(rig, boxes, err);
  if (rig.outputs.report) {
    std::string why;
    if (!rig.outputs.report->write(reportText(report), why)) {
      tell(err, why);
      end.outputIncomplete = true;
    }
  }
  return exitStatusOf(end);
}

// A look without writing: no dialog, no key sent, no marker; the gauge is left as it was.
int runCheck(Rig& rig, const Options& options, std::ostream& out, std::ostream& err) {
  Console console(out, false);
  ConsolePresenter presenter(console);
  host::HeadlessRenderer headless(*rig.clock);
  // No key: a look sends none.
  const LogicRun run(
      RunParts{*rig.clock, presenter, headless, rig.bus->backend(), *rig.root, *rig.trace, {}});
  const auto started = rig.clock->now();
  CheckFindings findings = checkGauge(rig.bus->backend(), *rig.root, options.key.has_value());
  for (auto& problem : deviceFolderProblems(*rig.root)) findings.reasons.push_back(std::move(problem));
  UpdateRecord record = checkRecord(findings, baseRecord(options.bus, options.scripted()));
  record.duration = rig.clock->now() - started;
  sendToSystemLog(SystemLog(options.syslogSocket), record, err);
  tellLostState(rig, err);
  printFindings(findings, out);
  RunEnd end{!findings.canStart(), 0, !outputsWhole(rig, out, err)};
  if (rig.outputs.report) {
    std::string why;
    if (!rig.outputs.report->write(findingsText(findings, exitStatusOf(end), record), why)) {
      tell(err, why);
      end.outputIncomplete = true;
    }
  }
  return exitStatusOf(end);
}

int runForPerson(Rig& rig, const Options& options, qtui::Frontend& frontend, std::ostream& out,
                 std::ostream& err) {
  runDialog(rig, options, frontend.presenter(), frontend.renderer(), err);
  tellLostState(rig, err);
  // The person saw the outcome; the dialog closing is no failure of the tool.
  return exitStatusOf(RunEnd{false, host::heldSignal(), !outputsWhole(rig, out, err)});
}

}  // namespace

int runTool(int argc, char** argv, std::ostream& out, std::ostream& err, const Environment& environment) {
  int exitStatus = kExitBadSetup;
  host::forgetHeldSignal();
  std::vector<Input> inputs;
  bool person = true;
  std::ostringstream said;
  const auto options = configure(argc, argv, out, said, environment, inputs, exitStatus, person);
  err << said.str() << std::flush;
  if (!options) {
    if (exitStatus == kExitBadSetup && person) showRefusal(argc, argv, nullptr, Refusal::Setup, said.str());
    return exitStatus;
  }
  // Without a key no update can succeed: said before anyone waits for the current and taps.
  if (!options->check && !options->key) {
    const std::string why =
        std::string("no full-access key, so ") +
        (options->scripted() ? "the scripted operator does not start" : "the dialog does not open") +
        ": set full_access_key in the settings file or BATTERY_DFI_FULL_ACCESS_KEY";
    const int status = refuse(err, why);
    if (!options->headless()) showRefusal(argc, argv, nullptr, Refusal::NoKey, why);
    return status;
  }
  std::string error;
  const auto clock = makeClock(*options);
  // The screen is looked for first: without one, nothing of the run is set up.
  std::unique_ptr<qtui::Frontend> frontend;
  if (!options->headless()) {
    frontend = qtui::loadFrontend(
        argc, argv, qtui::FrontendOptions{*clock, options->fullScreen, host::heldSignalWakeFd()}, error);
    if (!frontend) return refuse(err, error);
    // On screen nothing else would tell the emulated gauge from a real battery.
    if (options->simulated()) {
      frontend->setTitleSuffix(u" (emulated gauge)");
      frontend->setBand(u"Emulated gauge: no real battery");
    }
  }
  const auto refuseToAll = [&](Refusal refusal, const std::string& why) {
    const int status = refuse(err, why);
    if (frontend) showRefusal(argc, argv, frontend.get(), refusal, why);
    return status;
  };
  // Before anything of the run is written: a second instance touches nothing of the first one's.
  const auto locks = RunLocks::take(*options, error);
  if (!locks) return refuseToAll(Refusal::InUse, error);
  // Declared after the frontend, so it goes first: the dialog's state before the screen's.
  auto rig = makeRig(*options, environment, *clock, std::move(inputs), err, error);
  if (!rig) return refuseToAll(Refusal::Reach, error);
  if (options->headless() && options->simulated())
    out << "the gauge is emulated (--bus sim): no real battery is touched\n";
  if (options->check) return runCheck(*rig, *options, out, err);
  if (frontend) return runForPerson(*rig, *options, *frontend, out, err);
  return runScripted(*rig, *options, out, err, environment);
}

}  // namespace app
