#include "app/tool.h"

#include <memory>
#include <span>

#include "app/check/gauge_check.h"
#include "app/operator/console.h"
#include "app/operator/refusal_box.h"
#include "app/operator/scripted_run.h"
#include "app/options/configuration.h"
#include "app/outcome/verdict.h"
#include "app/run/bounded_teardown.h"
#include "app/run/outputs.h"
#include "app/run/standard_streams.h"
#include "app/run/station.h"
#include "platform/host/dialog_template.h"
#include "platform/host/text.h"
#include "platform/linux/termination.h"
#include "platform/linux/unstalled_output.h"
#include "platform/qt/qt_frontend.h"
#include "ui/dialog_template.h"

namespace app {

namespace {

std::unique_ptr<host::Clock> makeClock(const Options& options) {
  if (options.clock == ClockKind::Virtual) return std::make_unique<host::VirtualClock>();
  return std::make_unique<host::RealClock>();
}

int runForPerson(Station& run, qtui::Frontend& frontend, std::ostream& out, std::ostream& err) {
  const auto commands = run.runDialog(frontend.presenter(), frontend.renderer(), err);
  run.tellLostState(err);
  // A signal held through a command ends the run once that command returns: it is the last.
  const UpdateRecord* last = commands.empty() ? nullptr : &commands.back();
  Verdict verdict = verdictOf(RunFacts{OperatorEnd::PersonClosed, std::nullopt, last});
  verdict.end.outputIncomplete = !run.outputsWhole(out, err);
  return exitStatusOf(verdict.end);
}

// A box before the dialog looks like the dialog the person would have seen.
void lookLikeTheDialog(qtui::Frontend& frontend) {
  if (const auto parsed = host::parseDialogTemplate(
          std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE))))
    frontend.lookLike(*parsed);
}

// What outlives the run: the frontend a person's run or refusal loads, and the clocks it runs on.
struct Screen {
  host::RealClock boxClock;
  std::unique_ptr<host::Clock> clock;
  std::unique_ptr<qtui::Frontend> frontend;
};

int runOn(Screen& screen, int argc, char** argv, std::ostream& out, std::ostream& err,
          const Environment& environment) {
  auto& frontend = screen.frontend;
  host::forgetHeldSignal();
  host::forgetEndOfRunGrace();
  auto configuration = configure(argc, argv, out, environment);
  // A refusal is one line on standard error and, for a person, a box too: started from a menu, they
  // see no terminal. On the run's frontend, or before the run has one, on one started for the box;
  // none when the screen is what failed.
  bool boxForRefusal = configuration.person;
  // A refused start leaves the disk as it found it.
  MadeOnStart made;
  const auto refuse = [&](const HostError& error) {
    made.takeBack();
    if (error.line.empty()) return error.status;
    tell(err, error.line);
    if (boxForRefusal && !frontend) {
      const bool fullScreen = configuration.options && configuration.options->fullScreen;
      if (auto loaded = qtui::loadFrontend(argc, argv, qtui::FrontendOptions{screen.boxClock, fullScreen})) {
        frontend = std::move(*loaded);
        lookLikeTheDialog(*frontend);
      }
    }
    if (boxForRefusal && frontend) showRefusal(*frontend, error.what, error.line);
    return error.status;
  };
  if (!configuration.options) return refuse(configuration.options.error());
  const Options& options = *configuration.options;
  // Where no output may go, judged once for every output of the run.
  OutputRule outputRule(options, std::move(configuration.inputs));
  // Before anything is said: a standard stream on a file the run keeps would be written over it.
  if (const auto stream = refuseStandardStreams(outputRule)) {
    if (!stream->error) return refuse({Refusal::Reach, stream->line});
    if (!stream->output) tell(out, stream->line);
    return kExitBadSetup;
  }
  // Without a key no update can succeed: said before anyone waits for the current and taps.
  if (!options.check && !options.key)
    return refuse({Refusal::NoKey, std::string("no full-access key, so ") +
                                       (options.scripted() ? "the scripted operator does not start"
                                                           : "the dialog does not open") +
                                       ": set full_access_key in " + configuration.settingsFile.string() +
                                       " (private to its owner: chmod 600) or BATTERY_DFI_FULL_ACCESS_KEY"});
  const auto& clock = screen.clock = makeClock(options);
  // The screen is looked for first: without one, nothing of the run is set up, and no box shown.
  if (configuration.person) {
    auto loaded = qtui::loadFrontend(
        argc, argv, qtui::FrontendOptions{*clock, options.fullScreen, host::heldSignalWakeFd()});
    if (!loaded) {
      boxForRefusal = false;
      return refuse(refusal(Refusal::Reach, loaded.error()));
    }
    frontend = std::move(*loaded);
    lookLikeTheDialog(*frontend);
    // On screen nothing else would tell the emulated gauge from a real battery.
    if (options.simulated()) {
      frontend->setTitleSuffix(u" (emulated gauge)");
      frontend->setBand(u"Emulated gauge: no real battery");
    }
  }
  // A FIFO output that no process reads refuses the start before anything is locked.
  auto fifos = openFifoOutputs(options);
  if (!fifos) return refuse(fifos.error());
  // Declared after the frontend, so it goes first: the dialog's state before the screen's.
  auto run = Station::open(options, environment, *clock, outputRule, std::move(*fifos), err, made);
  if (!run) return refuse(run.error());
  made.keep();
  // A report on standard output has it to itself: what the run says goes to standard error.
  const bool reportOnOutput = options.report && *options.report == kReportOnOutput;
  if (reportOnOutput) (*run)->reportOn(out);
  std::ostream& said = reportOnOutput ? err : out;
  if (options.headless() && options.simulated())
    said << "the gauge is emulated (--bus sim): no real battery is touched\n";
  if (options.check) return runCheck(**run, said, err);
  if (frontend) return runForPerson(**run, *frontend, out, err);
  return runScripted(**run, said, err, environment);
}

}  // namespace

int runTool(int argc, char** argv, std::ostream& out, std::ostream& err, const Environment& environment) {
  Screen screen;
  const int status = runOn(screen, argc, argv, out, err, environment);
  if (screen.frontend) {
    tearDownWithin(std::move(screen.frontend), status, std::chrono::seconds(1),
                   [&] { drainStandardStreams(out, err); });
  }
  return status;
}

}  // namespace app
