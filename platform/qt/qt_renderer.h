#pragma once

#include <QEventLoop>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "platform/host/clock.h"
#include "platform/host/dialog_manager.h"
#include "platform/qt/dialog_window.h"

namespace qtui {

// Draws the dialog with Qt widgets and runs its modal loop on Qt's event loop: timers on the host
// clock, taps from the widgets, messages posted from outside, also inside nested loops.
class QtRenderer final : public host::Renderer {
 public:
  QtRenderer(host::Clock& clock, bool fullScreen);
  ~QtRenderer() override;

  void setManager(host::DialogManager* manager) { manager_ = manager; }

  void created(host::Dialog& dialog) override;
  void shellInitialised(host::Dialog& dialog) override;
  void changed(host::Dialog& dialog, const host::Control& control) override;
  void timersChanged(host::Dialog& dialog) override;
  void run(host::Dialog& dialog) override;
  void destroyed(host::Dialog& dialog) override;

 private:
  void present();
  void tap(int id);
  void armTimerWake();
  void onTimerWake();
  void onPostedPoll();
  void finishIfEnded();

  host::Clock& clock_;
  bool fullScreen_;
  host::DialogManager* manager_ = nullptr;
  host::Dialog* dialog_ = nullptr;
  std::unique_ptr<DialogWindow> window_;
  std::map<HWND, QWidget*> widgets_;  // owned by the window
  QTimer timerWake_;
  std::optional<host::Milliseconds> wakeFor_;  // the timer due the wake is armed for
  QTimer postedPoll_;
  QEventLoop* loop_ = nullptr;
};

}  // namespace qtui
