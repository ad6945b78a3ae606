#include "app/run/station.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/outcome/update_recorder.h"
#include "app/run/recorded_taps.h"
#include "app/run/standard_streams.h"
#include "app/run/user_signal.h"
#include "app/tell.h"
#include "platform/host/text.h"
#include "update/update.h"

namespace app {

namespace {

// The files the gauge's side reads: the emulated gauge's state and the images it may be given.
std::vector<Input> gaugeInputs(const Options& options, host::DeviceRoot& root) {
  std::vector<Input> inputs;
  struct stat status {};
  if (options.simulated() && ::stat(options.simState.c_str(), &status) == 0)
    inputs.push_back(Input{"the emulated gauge's state file " + options.simState.string(), status});
  for (const DfiImageOfFirmware& image : DFI_IMAGES) {
    const auto place = root.locate(image.image);
    if (place && ::fstatat(place->folder.fd(), place->name.c_str(), &status, 0) == 0)
      inputs.push_back(Input{"the image " + host::toUtf8(image.image), status});
  }
  return inputs;
}

}  // namespace

Result<std::unique_ptr<Station>> Station::open(const Options& options, const Environment& environment,
                                               host::Clock& clock, OutputRule& outputRule, OpenedFifos fifos,
                                               std::ostream& err, MadeOnStart& made) {
  auto run = std::make_unique<Station>(options, clock);
  // Before anything of the run is written: a second instance touches nothing of the first one's.
  auto locks = RunLocks::take(options, made);
  if (!locks) return locks.error();
  run->locks_.emplace(std::move(*locks));
  auto bus = GaugeBus::open(options, environment.adapters, clock, err, made);
  if (!bus) return bus.error();
  run->bus_ = std::move(*bus);
  run->root_ = std::make_unique<host::DeviceRoot>(options.root);
  outputRule.addInputs(gaugeInputs(options, *run->root_));
  auto outputs = openOutputs(options, outputRule, std::move(fifos));
  if (!outputs) return outputs.error();
  run->outputs_ = std::move(*outputs);
  if (run->outputs_.busLog) run->busLog_.emplace(run->bus_->backend(), run->outputs_.busLog->stream());
  host::TraceSink* trace = run->outputs_.trace.get();
  if (trace == nullptr) {
    // Some 40 KB of transfer lines per update would bury what the terminal has to say.
    run->console_ = options.verbose
                        ? std::unique_ptr<host::TraceSink>(std::make_unique<host::StreamTraceSink>(err))
                        : std::make_unique<host::DiscardingTraceSink>();
    trace = run->console_.get();
  }
  run->lines_.emplace(*trace);
  return run;
}

WiredLogic Station::wire(drivers::I2cDriver& driver, host::MessagePresenter& presenter,
                         host::Renderer& renderer, bool withKey, host::HostNotes* notes) {
  return WiredLogic(LogicParts{clock_, presenter, renderer, driver, *root_, *lines_,
                               withKey ? options_.key : std::nullopt, notes, options_.romModeFirmware});
}

std::vector<UpdateRecord> Station::runDialog(host::MessagePresenter& presenter, host::Renderer& renderer,
                                             std::ostream& err) {
  const SystemLog log(options_.syslogSocket);
  // The host's own messages are no trace line: with -v they go to standard error as they come.
  host::HostNotes notes;
  if (options_.verbose) notes = host::HostNotes([&err](const std::string& note) { tell(err, note); });
  ShownBoxes boxes(presenter);
  drivers::I2cDriver driver(backend());
  UpdateRecorder recorder(RecorderParts{boxes, clock_, log, baseRecord(options_.bus, options_.scripted()),
                                        driver, *root_, err, &notes, options_.romModeFirmware});
  RecordingRenderer recording(renderer, recorder);
  WiredLogic logic = wire(driver, boxes, recording, true, &notes);
  const UserSignalMessage userSignal(logic.dialogs());
  logic.runWinMain();
  return recorder.records();
}

bool Station::outputsWhole(std::ostream& out, std::ostream& err) {
  bool whole = true;
  for (StreamingOutput* output : {outputs_.trace.get(), outputs_.busLog.get()}) {
    if (output != nullptr) output->drain();
  }
  for (StreamingOutput* output : {outputs_.trace.get(), outputs_.busLog.get()}) {
    if (output == nullptr) continue;
    if (const auto line = output->incomplete()) {
      tell(err, *line);
      whole = false;
    }
  }
  if (const auto why = standardOutputIncomplete(out, STDOUT_FILENO)) {
    tell(err, "standard output is incomplete: " + *why);
    whole = false;
  }
  // Said on standard output, which may still take it.
  if (const auto why = standardOutputIncomplete(err, STDERR_FILENO)) {
    tell(out, "standard error is incomplete: " + *why);
    whole = false;
  }
  return whole;
}

void Station::tellLostState(std::ostream& err) {
  auto* sim = bus_->simulated();
  if (sim == nullptr) return;
  if (const auto saved = sim->save(); !saved) tell(err, saved.error().line);
}

}  // namespace app
