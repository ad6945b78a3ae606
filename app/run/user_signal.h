#pragma once

#include "platform/host/dialog_manager.h"

namespace app {

// While it lives, SIGUSR1 sends message 12500 to the running dialog.
class UserSignalMessage {
 public:
  explicit UserSignalMessage(host::DialogManager& manager);
  UserSignalMessage(const UserSignalMessage&) = delete;
  UserSignalMessage& operator=(const UserSignalMessage&) = delete;
  ~UserSignalMessage();
};

}  // namespace app
