#pragma once

#include "platform/host/clock.h"
#include "platform/host/device.h"
#include "platform/host/device_root.h"
#include "platform/host/handle_table.h"
#include "platform/host/message_presenter.h"
#include "platform/host/trace_sink.h"

namespace host {

class DialogManager;

// What stands behind the platform calls.
struct Services {
  Clock& clock;
  MessagePresenter& presenter;
  TraceSink& trace;
  DeviceTable& devices;
  DeviceRoot& root;
  DialogManager& dialogs;
};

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

}  // namespace host
