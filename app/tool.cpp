#include "app/tool.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "app/check/gauge_check.h"
#include "app/operator/console.h"
#include "app/operator/refusal_box.h"
#include "app/operator/scripted_run.h"
#include "app/options/command_line.h"
#include "app/options/configuration.h"
#include "app/options/settings_file.h"
#include "app/outcome/exit_status.h"
#include "app/run/composition.h"
#include "app/run/run_locks.h"
#include "platform/host/input_file.h"
#include "platform/host/termination.h"
#include "platform/host/text.h"
#include "platform/qt/qt_frontend.h"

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

std::unique_ptr<host::Clock> makeClock(const Options& options) {
  if (options.clock == ClockKind::Virtual) return std::make_unique<host::VirtualClock>();
  return std::make_unique<host::RealClock>();
}

int runForPerson(RunWiring& wiring, qtui::Frontend& frontend, std::ostream& out, std::ostream& err) {
  wiring.runDialog(frontend.presenter(), frontend.renderer(), err);
  wiring.tellLostState(err);
  // The person saw the outcome; the dialog closing is no failure of the tool.
  return exitStatusOf(RunEnd{false, host::heldSignal(), !wiring.outputsWhole(out, err)});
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
  auto wiring = RunWiring::make(*options, environment, *clock, std::move(inputs), err, error);
  if (!wiring) return refuseToAll(Refusal::Reach, error);
  if (options->headless() && options->simulated())
    out << "the gauge is emulated (--bus sim): no real battery is touched\n";
  if (options->check) return runCheck(*wiring, out, err);
  if (frontend) return runForPerson(*wiring, *frontend, out, err);
  return runScripted(*wiring, out, err, environment);
}

}  // namespace app
