#include "app/run/composition.h"

#include <sys/stat.h>

#include "app/operator/console.h"
#include "app/outcome/failure_cause.h"
#include "app/outcome/update_recorder.h"
#include "app/run/standard_streams.h"
#include "app/run/user_signal.h"
#include "app/run/wired_logic.h"
#include "platform/host/text.h"
#include "update/update.h"

namespace app {

namespace {

// The files the gauge's side reads: the emulated gauge's state and the images it may be given.
void addGaugeInputs(const Options& options, host::DeviceRoot& root, std::vector<Input>& inputs) {
  struct stat status {};
  if (options.simulated() && ::stat(options.simState.c_str(), &status) == 0)
    inputs.push_back(Input{"the emulated gauge's state file " + options.simState.string(), status});
  for (const DfiImageOfFirmware& image : DFI_IMAGES) {
    const auto place = root.locate(image.image);
    if (place && ::fstatat(place->folder.fd(), place->name.c_str(), &status, 0) == 0)
      inputs.push_back(Input{"the image " + host::toUtf8(image.image), status});
  }
}

}  // namespace

Result<std::unique_ptr<RunWiring>> RunWiring::make(const Options& options, const Environment& environment,
                                                   host::Clock& clock, std::vector<Input> inputs,
                                                   std::ostream& err) {
  auto wiring = std::make_unique<RunWiring>(options, clock);
  auto bus = GaugeBus::open(options, environment.adapters, clock, err);
  if (!bus) return bus.error();
  wiring->bus_ = std::move(*bus);
  wiring->root_ = std::make_unique<host::DeviceRoot>(options.root);
  addGaugeInputs(options, *wiring->root_, inputs);
  auto outputs = openOutputs(options, inputs);
  if (!outputs) return outputs.error();
  wiring->outputs_ = std::move(*outputs);
  if (wiring->outputs_.busLog) wiring->bus_->logTo(wiring->outputs_.busLog->stream());
  host::TraceSink* trace = wiring->outputs_.trace.get();
  if (trace == nullptr) {
    // Some 40 KB of transfer lines per update would bury what the terminal has to say.
    wiring->console_ = options.verbose
                           ? std::unique_ptr<host::TraceSink>(std::make_unique<host::StreamTraceSink>(err))
                           : std::make_unique<host::DiscardingTraceSink>();
    trace = wiring->console_.get();
  }
  wiring->lines_.emplace(*trace);
  return wiring;
}

std::vector<UpdateRecord> RunWiring::runDialog(host::MessagePresenter& presenter, host::Renderer& renderer,
                                               std::ostream& err) {
  const SystemLog log(options_.syslogSocket);
  // The host's own messages are no trace line: with -v they go to standard error as they come.
  host::HostNotes notes;
  if (options_.verbose) notes = host::HostNotes([&err](const std::string& note) { tell(err, note); });
  // The recorder is the logic's presenter, and asks the logic's driver whether the gauge ever answered.
  std::optional<WiredLogic> logic;
  UpdateRecorder recorder(
      presenter, clock_, log, baseRecord(options_.bus, options_.scripted()),
      [&](const DfiRunRecord& run) { return failureCause(run, logic->driver().answered(), *root_); }, err,
      &notes);
  logic.emplace(LogicParts{clock_, recorder, renderer, bus_->backend(), *root_, *lines_, options_.key, &notes,
                           options_.romModeFirmware});
  logic->dialogs().observe(&recorder);
  const UserSignalMessage userSignal(logic->dialogs());
  logic->runWinMain();
  logic->dialogs().observe(nullptr);
  // The logic goes before the recorder it was given.
  logic.reset();
  return recorder.records();
}

bool RunWiring::outputsWhole(std::ostream& out, std::ostream& err) {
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
  if (const auto why = standardOutputIncomplete(out)) {
    tell(err, "standard output is incomplete: " + *why);
    whole = false;
  }
  // Said on standard output, which may still take it.
  if (const auto why = standardOutputIncomplete(err)) {
    tell(out, "standard error is incomplete: " + *why);
    whole = false;
  }
  return whole;
}

void RunWiring::tellLostState(std::ostream& err) {
  auto* sim = bus_->simulated();
  if (sim != nullptr && !sim->save()) tell(err, *sim->writeBackError());
}

}  // namespace app
