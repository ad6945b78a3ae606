#pragma once

#include <QEventLoop>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "platform/host/clock.h"
#include "platform/host/dialog.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/free_strip.h"
#include "platform/qt/held_input.h"
#include "platform/qt/qt_message_presenter.h"
#include "platform/qt/retired_window.h"

class QPushButton;

namespace qtui {

// Draws the dialog with Qt widgets and runs its modal loop on Qt's event loop: timers on the host
// clock, taps from the widgets, messages posted from outside, also inside nested loops. It calls
// the host only through its interfaces, so the module holds no copy of the host's code.
class QtRenderer final : public host::Renderer {
 public:
  // `boxes` are the message boxes shown over the dialog: every one open is answered for a person
  // who leaves at rest, and no tap is taken while one is being put on screen.
  QtRenderer(host::Clock& clock, bool fullScreen, QtMessagePresenter& boxes);
  ~QtRenderer() override;

  void setTitleSuffix(QString suffix) { titleSuffix_ = std::move(suffix); }
  void setBand(QString text) { bandText_ = std::move(text); }
  // The dialog a box shown before any dialog looks like, in full screen.
  void lookLike(host::DialogTemplate dialogTemplate) { boxTemplate_ = std::move(dialogTemplate); }
  // The dialog's window while one is shown.
  QWidget* window() const { return window_.get(); }
  // The look of message boxes over a dialog drawn scaled to the screen; none at its own size.
  std::optional<BoxLook> boxLook() const;

  void created(host::Dialog& dialog) override;
  void shellInitialised(host::Dialog& dialog) override;
  void changed(host::Dialog& dialog, const host::Control& control) override;
  void timersChanged(host::Dialog& dialog) override;
  void run(host::Dialog& dialog, host::DialogInput& input) override;
  void destroyed(host::Dialog& dialog) override;
  void pause(host::Clock& clock, host::Milliseconds duration) override;

 private:
  // The look of a box before any dialog: `boxTemplate_`'s dialog filling the screen.
  std::optional<BoxLook> lookBeforeTheDialog() const;
  std::optional<host::DialogTemplate> boxTemplate_;
  QSize clientSize(Scale scale) const;
  void addBand();
  void placeBand(Scale scale);
  void layOut(Scale scale);
  // The template's first push button, whose size the shell's buttons follow when scaled.
  const QPushButton* templateButton() const;
  void present();
  void tap(int id);
  void closeRequested();
  void armTimerWake();
  void onTimerWake();
  void onPostedPoll();
  // Takes a Done heard during a pause, once the dialog takes messages again; whether there was one.
  bool takeQueuedDone();
  void finishIfEnded();

  host::Clock& clock_;
  bool fullScreen_;
  QString titleSuffix_;
  QString bandText_;
  bool fullScreenNow_ = false;  // this dialog asked for full-screen sizing where the screen is its
  Scale scale_;                 // of the layout shown
  QFont font_;                  // the dialog's font at the screen's resolution
  BaseUnits units_;
  QtMessagePresenter& boxes_;
  int holds_ = 0;            // pauses of the logic under way: nothing reaches the dialog
  int tapsUnderWay_ = 0;     // taps whose handling has not returned yet (an update's, say)
  bool doneQueued_ = false;  // a close request that came during a pause
  host::Dialog* dialog_ = nullptr;
  // The dialog manager while its loop runs: taps, timers and posted messages go through it only.
  host::DialogInput* input_ = nullptr;
  std::unique_ptr<DialogWindow> window_;
  RetiredWindow retired_;             // the dialog's window once the dialog has ended
  std::map<HWND, QWidget*> widgets_;  // owned by the window
  QWidget* band_ = nullptr;           // owned by the window
  UnitRect bandPlace_;
  QTimer timerWake_;
  std::optional<host::Milliseconds> wakeFor_;  // the timer due the wake is armed for
  QTimer postedPoll_;
  QEventLoop* loop_ = nullptr;
  // The person's input during a pause, but for Done, until the dialog takes messages again.
  HeldInput held_{[this] { return static_cast<QWidget*>(window_.get()); }, [this] { closeRequested(); }};
};

}  // namespace qtui
