#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <optional>

namespace qtui {

// For a moment after a box closes the dialog takes no tap, click or key: the second tap of a double
// tap, or a second Enter, meant for the box would otherwise land on the control the box stood over
// (its OK overlies Download DFI). A box's own input and Done pass: Done is never under a box.
//
// The moment is the double-click interval as the person made the input (the window system's time
// of the tap that answered the box, where it is known) and as the tool takes it: a loaded machine
// may take the second tap long after the box went, and it is still the box's. Input the window
// system had queued by the time the box closed is the box's too, however late it is taken.
class QuietAfterBox final : public QObject {
 public:
  QuietAfterBox();
  ~QuietAfterBox() override;
  QuietAfterBox(const QuietAfterBox&) = delete;
  QuietAfterBox& operator=(const QuietAfterBox&) = delete;

  // From now, for `span`, input to the controls of `dialog`'s window is dropped.
  void begin(QWidget* dialog, std::chrono::milliseconds span);

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  bool quiet(const QEvent& event) const;

  QPointer<QWidget> dialog_;
  QElapsedTimer since_;
  std::chrono::milliseconds span_{0};
  bool queuedTaken_ = true;                  // the input queued when the box closed has been taken since
  std::optional<std::uint64_t> boxInputAt_;  // the window system's time of the last input to a box
  std::optional<std::uint64_t> answeredAt_;  // that time, when the box closed
};

}  // namespace qtui
