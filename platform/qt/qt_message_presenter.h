#pragma once

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/host/message_presenter.h"

namespace qtui {

// Message boxes with Qt: modal to the caller, but like the device's ownerless boxes they leave
// the dialog enabled, so its timers and taps are served while a box waits for its answer. Each
// box is centred on the dialog's window, when one is shown.
class QtMessagePresenter final : public host::MessagePresenter {
 public:
  explicit QtMessagePresenter(std::function<const QWidget*()> dialogWindow)
      : dialogWindow_(std::move(dialogWindow)) {}

  // A box the same as one open now (caption and text) is not shown again: it returns at once.
  void show(const host::MessageBoxRequest& box) override;
  // Answers every open box with OK, as a person would, the latest first.
  void answerAll();

 private:
  struct OpenBox {
    host::MessageBoxRequest request;
    QMessageBox* box;
  };

  std::function<const QWidget*()> dialogWindow_;
  std::vector<OpenBox> open_;  // in the order they opened; each is nested in the one before
};

}  // namespace qtui
