#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/host_error.h"
#include "app/options/environment.h"
#include "app/options/options.h"
#include "app/outcome/update_record.h"
#include "app/run/gauge_bus.h"
#include "app/run/outputs.h"
#include "app/run/run_locks.h"
#include "app/run/wired_logic.h"
#include "drivers/bus_log.h"
#include "platform/host/clock.h"
#include "platform/host/device_root.h"
#include "platform/host/dialog.h"
#include "platform/host/message_presenter.h"
#include "platform/host/trace_sink.h"

namespace app {

// One run's station, made in the order a run needs it and torn down in reverse: the locks that keep
// a second instance off the gauge and the device folder, the gauge's bus, the device folder, the
// outputs, the bus log over the bus, the trace. The logic is wired over it on the face an operator
// brings (its boxes and its renderer).
class Station {
 public:
  Station(const Options& options, host::Clock& clock) : options_(options), clock_(clock) {}

  // The locks first, then the gauge's side: an unusable adapter or state file stops the run before
  // any output is made.
  static Result<std::unique_ptr<Station>> open(const Options& options, const Environment& environment,
                                               host::Clock& clock, OutputRule& outputRule, OpenedFifos fifos,
                                               std::ostream& err, MadeOnStart& made);

  // The logic over this run's parts and `driver` (over the run's bus), showing its boxes on
  // `presenter` and its dialog on `renderer`; with the run's key only when `withKey`.
  WiredLogic wire(drivers::I2cDriver& driver, host::MessagePresenter& presenter, host::Renderer& renderer,
                  bool withKey, host::HostNotes* notes = nullptr);

  // Runs the dialog on `presenter` and `renderer`; returns the record of each Download DFI
  // command, as the system log has those that ran.
  std::vector<UpdateRecord> runDialog(host::MessagePresenter& presenter, host::Renderer& renderer,
                                      std::ostream& err);

  // Gives every output the run's grace to drain, then says once each that lost a write; true when
  // every one is whole.
  bool outputsWhole(std::ostream& out, std::ostream& err);
  // The emulated gauge's state goes into its file when the run is done; says when it could not.
  void tellLostState(std::ostream& err);

  host::Clock& clock() { return clock_; }
  GaugeBus& bus() { return *bus_; }
  // The gauge's bus as the logic and --check use it: through the bus log when one is asked for.
  drivers::BusBackend& backend() {
    return busLog_ ? static_cast<drivers::BusBackend&>(*busLog_) : bus_->backend();
  }
  host::DeviceRoot& root() { return *root_; }
  host::TraceSink& trace() { return *lines_; }
  const Options& options() const { return options_; }
  std::optional<ReportOutput>& report() { return outputs_.report; }
  // With --report -: the report goes to standard output, through `out`.
  void reportOn(std::ostream& out) { outputs_.report.emplace(out); }

 private:
  const Options& options_;
  host::Clock& clock_;
  std::optional<RunLocks> locks_;
  std::unique_ptr<GaugeBus> bus_;
  std::unique_ptr<host::DeviceRoot> root_;
  Outputs outputs_;
  // Goes before the outputs: it writes its last line as it goes.
  std::optional<drivers::BusLog> busLog_;
  // Standard error with -v, else nowhere; unless a trace file was asked for.
  std::unique_ptr<host::TraceSink> console_;
  // Over either, one write per trace line.
  std::optional<host::LineTraceSink> lines_;
};

}  // namespace app
