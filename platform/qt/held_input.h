#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace qtui {

// The input that comes while the logic holds the thread (a pause of an update), kept in order and
// handed to the windows it came for once the dialog takes messages again, as the device's message
// queue keeps it; only a tap on Done is heard at once, so that the person sees it taken.
class HeldInput final : public QObject {
 public:
  // `dialogWindow` is where Done is; `done` is called for a tap on it.
  HeldInput(std::function<QWidget*()> dialogWindow, std::function<void()> done)
      : dialogWindow_(std::move(dialogWindow)), done_(std::move(done)) {}
  ~HeldInput() override;
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

  // From now the input is kept, until release().
  void hold();
  void release();
  // What was kept goes to its windows, in the order it came.
  void deliver();
  // What was kept is dropped (the dialog has gone).
  void drop() { kept_.clear(); }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  bool onDone(QObject* target, const QEvent& event) const;
  bool doneIsDown(QObject* target) const;

  struct Kept {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::function<QWidget*()> dialogWindow_;
  std::function<void()> done_;
  std::vector<Kept> kept_;
  bool holding_ = false;
  bool doneDown_ = false;  // a press on Done was heard: its release is no one else's
};

}  // namespace qtui
