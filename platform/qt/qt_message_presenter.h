#pragma once

#include "platform/host/message_presenter.h"

namespace qtui {

// Message boxes with Qt: modal to the caller, but like the device's ownerless boxes they leave
// the dialog enabled, so its timers and taps are served while a box waits for its answer.
class QtMessagePresenter final : public host::MessagePresenter {
 public:
  void show(const host::MessageBoxRequest& box) override;
};

}  // namespace qtui
