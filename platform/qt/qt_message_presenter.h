#pragma once

#include <QWidget>
#include <functional>

#include "platform/host/message_presenter.h"

namespace qtui {

// Message boxes with Qt: modal to the caller, but like the device's ownerless boxes they leave
// the dialog enabled, so its timers and taps are served while a box waits for its answer. Each
// box is centred on the dialog's window, when one is shown. A box open when `heldSignal` becomes
// readable is answered OK, as a person would.
class QtMessagePresenter final : public host::MessagePresenter {
 public:
  QtMessagePresenter(std::function<const QWidget*()> dialogWindow, int heldSignal)
      : dialogWindow_(std::move(dialogWindow)), heldSignal_(heldSignal) {}

  void show(const host::MessageBoxRequest& box) override;

 private:
  std::function<const QWidget*()> dialogWindow_;
  int heldSignal_;
};

}  // namespace qtui
