#include "platform/qt/qt_renderer.h"

#include <algorithm>

#include "platform/qt/control_widgets.h"
#include "platform/qt/dialog_font.h"

namespace qtui {

namespace {

// A handheld's portrait screen, for the window on a desktop.
constexpr QSize kHandheldScreen{320, 480};
// How often messages posted from outside are looked for.
constexpr int kPostedPollMs = 50;
// While a timer's handler runs a nested loop (a message box), the wake is re-armed after this.
constexpr int kNestedTimerCheckMs = 50;

}  // namespace

QtRenderer::QtRenderer(host::Clock& clock, bool fullScreen) : clock_(clock), fullScreen_(fullScreen) {
  timerWake_.setSingleShot(true);
  timerWake_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timerWake_, &QTimer::timeout, [this] { onTimerWake(); });
  // Single shot and restarted before each delivery, so that a nested loop gets its own wake.
  postedPoll_.setSingleShot(true);
  QObject::connect(&postedPoll_, &QTimer::timeout, [this] { onPostedPoll(); });
}

QtRenderer::~QtRenderer() = default;

void QtRenderer::created(host::Dialog& dialog) {
  dialog_ = &dialog;
  const host::DialogTemplate& dialogTemplate = dialog.dialogTemplate();
  const QFont font = dialogFont(dialogTemplate);
  const BaseUnits units = baseUnitsOf(font);
  const PixelRect client = toPixels(0, 0, dialogTemplate.cx, dialogTemplate.cy, units);
  window_ = std::make_unique<DialogWindow>(QString::fromStdU16String(dialogTemplate.title), font,
                                           QSize(client.width(), client.height()), [this] { tap(IDOK); });
  for (const host::Control& control : dialog.controls()) {
    const int id = control.id;
    widgets_[control.hwnd] = createControlWidget(control, units, window_->client(), [this, id] { tap(id); });
  }
}

void QtRenderer::shellInitialised(host::Dialog& dialog) {
  if ((dialog.shellFlags() & SHIDIF_DONEBUTTON) != 0) window_->addCaptionBar([this] { tap(IDOK); });
}

void QtRenderer::changed(host::Dialog&, const host::Control& control) {
  const auto found = widgets_.find(control.hwnd);
  if (found == widgets_.end()) return;
  showControlState(found->second, control);
  // Pauses block this thread as on the device; paint now so that the change shows during them.
  if (found->second->isVisible()) found->second->repaint();
}

void QtRenderer::timersChanged(host::Dialog&) { armTimerWake(); }

void QtRenderer::run(host::Dialog&) {
  present();
  QEventLoop loop;
  loop_ = &loop;
  postedPoll_.start(kPostedPollMs);
  armTimerWake();
  loop.exec();
  loop_ = nullptr;
  postedPoll_.stop();
  timerWake_.stop();
}

void QtRenderer::destroyed(host::Dialog&) {
  timerWake_.stop();
  postedPoll_.stop();
  wakeFor_.reset();
  widgets_.clear();
  window_.reset();
  dialog_ = nullptr;
}

void QtRenderer::present() {
  const bool fullScreenSizing = (dialog_->shellFlags() & SHIDIF_SIZEDLGFULLSCREEN) != 0;
  if (fullScreenSizing && fullScreen_) {
    window_->showFullScreen();
  } else {
    if (fullScreenSizing) window_->resize(kHandheldScreen.expandedTo(window_->minimumSizeHint()));
    window_->show();
  }
  window_->raise();
  window_->activateWindow();
}

void QtRenderer::tap(int id) {
  if (dialog_ == nullptr) return;
  dialog_->tap(id);
  finishIfEnded();
}

void QtRenderer::armTimerWake() {
  const auto due = dialog_ != nullptr ? dialog_->nextTimerDue() : std::nullopt;
  wakeFor_ = due;
  if (!due) {
    timerWake_.stop();
    return;
  }
  // On the virtual clock too the wait passes in real time; only pauses are skipped.
  timerWake_.start(static_cast<int>(std::max<host::Milliseconds::rep>(0, (*due - clock_.now()).count())));
}

void QtRenderer::onTimerWake() {
  if (dialog_ == nullptr) return;
  if (!wakeFor_) {
    armTimerWake();
    return;
  }
  if (clock_.isVirtual()) {
    clock_.waitUntil(*wakeFor_);
  } else if (clock_.now() < *wakeFor_) {
    armTimerWake();
    return;
  }
  wakeFor_.reset();
  timerWake_.start(kNestedTimerCheckMs);
  dialog_->fireDueTimers();
  armTimerWake();
  finishIfEnded();
}

void QtRenderer::onPostedPoll() {
  postedPoll_.start(kPostedPollMs);
  if (manager_ != nullptr) manager_->deliverPosted();
  finishIfEnded();
}

void QtRenderer::finishIfEnded() {
  // The loop ends once the message that ended the dialog has been handled, nested ones included.
  if (loop_ != nullptr && dialog_ != nullptr && dialog_->ended() && dialog_->depth() == 0) loop_->quit();
}

}  // namespace qtui
