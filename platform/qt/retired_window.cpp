#include "platform/qt/retired_window.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace qtui {

namespace {

// A frame the compositor takes about 16 ms to answer; past this it is not answering at all (an
// unmapped or stalled window), and waiting longer would only keep the person waiting.
constexpr int kFrameAnswerBoundMs = 500;

// Ends `loop` once the window's last frame is answered. Qt's Wayland client delivers an update
// request only when no frame callback is under way (the request itself paints nothing here); a
// window whose callback was late is unexposed meanwhile, and exposed again when it comes.
class FrameAnswerWatch final : public QObject {
 public:
  FrameAnswerWatch(QWindow& window, QEventLoop& loop)
      : window_(window), loop_(loop), unexposed_(!window.isExposed()) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      if (!window_.isExposed())
        unexposed_ = true;
      else if (unexposed_)
        loop_.quit();
      return false;
    }
    if (event->type() != QEvent::UpdateRequest) return false;
    loop_.quit();
    return true;
  }

 private:
  QWindow& window_;
  QEventLoop& loop_;
  bool unexposed_;
};

void waitForTheLastFrameAnswer(QWidget& window) {
  const QPointer<QWindow> handle = window.windowHandle();
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !handle || !window.isVisible())
    return;
  QEventLoop loop;
  FrameAnswerWatch watch(*handle, loop);
  handle->installEventFilter(&watch);
  QTimer::singleShot(kFrameAnswerBoundMs, &loop, &QEventLoop::quit);
  handle->requestUpdate();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (handle) handle->removeEventFilter(&watch);
}

}  // namespace

RetiredWindow::~RetiredWindow() { delete kept_.data(); }

void RetiredWindow::retire(std::unique_ptr<QWidget> window) {
  if (!window || !window->isWindow()) return;
  // A parent destroyed while this waits takes the window with it.
  const QPointer<QWidget> closing = window.release();
  closing->setUpdatesEnabled(false);
  waitForTheLastFrameAnswer(*closing);
  if (!closing) return;
  closing->hide();
  delete kept_.data();
  kept_ = closing;
}

}  // namespace qtui
