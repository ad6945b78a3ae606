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
#include "platform/host/clock.h"
#include "platform/host/device_root.h"
#include "platform/host/dialog.h"
#include "platform/host/message_presenter.h"
#include "platform/host/trace_sink.h"

namespace app {

// What a run's logic reaches through the platform calls, as the options chose it, but the dialog's
// face and the boxes: the clock, the gauge's bus, the device root, the outputs and the trace.
class RunWiring {
 public:
  RunWiring(const Options& options, host::Clock& clock) : options_(options), clock_(clock) {}

  // The gauge's side first: an unusable adapter or state file stops the run before any output is
  // made.
  static Result<std::unique_ptr<RunWiring>> make(const Options& options, const Environment& environment,
                                                 host::Clock& clock, std::vector<Input> inputs,
                                                 std::ostream& err);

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
  host::DeviceRoot& root() { return *root_; }
  host::TraceSink& trace() { return *lines_; }
  const Options& options() const { return options_; }
  std::optional<ReportOutput>& report() { return outputs_.report; }

 private:
  const Options& options_;
  host::Clock& clock_;
  Outputs outputs_;
  // Standard error with -v, else nowhere; unless a trace file was asked for.
  std::unique_ptr<host::TraceSink> console_;
  // Over either, one write per trace line.
  std::optional<host::LineTraceSink> lines_;
  // After the outputs, so that it goes first: the bus log writes its last line as it goes.
  std::unique_ptr<GaugeBus> bus_;
  std::unique_ptr<host::DeviceRoot> root_;
};

}  // namespace app
