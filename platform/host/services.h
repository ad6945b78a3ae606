#pragma once

#include "platform/host/clock.h"
#include "platform/host/device.h"
#include "platform/host/device_root.h"
#include "platform/host/event_log.h"
#include "platform/host/handle_table.h"
#include "platform/host/host_notes.h"
#include "platform/host/message_presenter.h"
#include "platform/host/pause_pacing.h"
#include "platform/host/trace_sink.h"

namespace host {

class DialogManager;

// Platform calls that fail, as the device's can; set by tests on the installed services.
struct CallFaults {
  bool timerStarts = false;    // SetTimer starts none
  bool timerStops = false;     // KillTimer stops none
  bool extraControls = false;  // SHInitExtraControls fails
};

// What stands behind the platform calls.
struct Services {
  Clock& clock;
  MessagePresenter& presenter;
  TraceSink& trace;
  DeviceTable& devices;
  DeviceRoot& root;
  DialogManager& dialogs;
  EventLog* events = nullptr;  // when set, told of what the logic asks of the platform
  HostNotes* notes = nullptr;  // when set, takes what the host says about the run
  CallFaults faults = {};
};

// Adds a note to the installed services' notes, if services are installed and keep any.
void note(std::string text);
// The same for a line already said on standard error: kept for the report and the log entry, and
// not echoed again with -v.
void noteSaid(std::string text);

// Puts a set of services behind the platform calls for as long as it lives; one at a time.
class Installation {
 public:
  explicit Installation(Services services);
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;
  ~Installation();
};

Services& services();
HandleTable& handles();
// The pauses' pace, for as long as the services are installed.
PausePacing& pacing();

// Tells the installed services' event log, if there is one.
template <class Tell>
void record(Tell tell) {
  if (EventLog* log = services().events) tell(*log);
}

}  // namespace host
