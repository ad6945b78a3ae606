#pragma once

#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <optional>
#include <vector>

#include "platform/host/message_presenter.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/quiet_after_box.h"
#include "platform/qt/retired_window.h"

namespace qtui {

class QtRenderer;

// A box drawn at a scaled dialog's scale, so that it reads and taps as the dialog does.
struct BoxLook {
  QFont font;
  QSize button;           // the least size of its OK button
  Scale scale;            // of its margins and spacing
  bool ownFrame = false;  // no window manager frames it: it draws its caption and frame itself
};

// Message boxes with Qt: modal to the caller, but like the device's ownerless boxes they leave
// the dialog enabled, so its timers and taps are served while a box waits for its answer. Each
// box is centred on the window of `dialog`'s dialog, when one is shown: as its transient child, or
// inside it. It takes the look the dialog asks for. A box open when `heldSignal` becomes readable
// is answered OK, as a person would.
class QtMessagePresenter final : public host::MessagePresenter {
 public:
  // A box that draws its own frame is drawn inside the dialog's window.
  QtMessagePresenter(const QtRenderer& dialog, int heldSignal) : dialog_(dialog), heldSignal_(heldSignal) {}

  // A box the same as one open now (caption and text) is not shown again: it returns at once.
  void show(const host::MessageBoxRequest& box) override;
  // Answers every open box with OK, as a person would, the latest first.
  void answerAll();
  // Whether a box is being put on screen at this moment.
  bool showing() const { return showing_ > 0; }

 private:
  struct OpenBox {
    host::MessageBoxRequest request;
    QPointer<QMessageBox> box;
  };

  const QtRenderer& dialog_;
  int heldSignal_;
  std::vector<OpenBox> open_;  // in the order they opened; each is nested in the one before
  int showing_ = 0;            // calls of show() on a box that have not returned
  RetiredWindow retired_;      // the box answered last
  QuietAfterBox quiet_;        // the dialog's input, for a moment after a box closes
};

}  // namespace qtui
