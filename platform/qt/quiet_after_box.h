#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>

namespace qtui {

// For a moment after a box closes the dialog takes no tap, click or key: the second tap of a double
// tap, or a second Enter, meant for the box would otherwise land on the control the box stood over
// (its OK overlies Download DFI). A box's own input and Done pass: Done is never under a box.
class QuietAfterBox final : public QObject {
 public:
  // From now, for `span`, input to the controls of `dialog`'s window is dropped.
  void begin(QWidget* dialog, std::chrono::milliseconds span);

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  void end();

  QPointer<QWidget> dialog_;
  QElapsedTimer since_;
  std::chrono::milliseconds span_{0};
  bool listening_ = false;
};

}  // namespace qtui
