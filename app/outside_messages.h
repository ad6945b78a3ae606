#pragma once

#include "platform/host/dialog_manager.h"

namespace app {

// While it lives, SIGUSR1 sends message 12500 to the running dialog.
class OutsideMessages {
 public:
  explicit OutsideMessages(host::DialogManager& manager);
  OutsideMessages(const OutsideMessages&) = delete;
  OutsideMessages& operator=(const OutsideMessages&) = delete;
  ~OutsideMessages();
};

}  // namespace app
