#include "platform/qt/held_input.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

#include "platform/qt/done_button.h"
#include "platform/qt/widget_properties.h"

namespace qtui {

namespace {

// What a window receives from the window system as the person's input. A touch passes: no control
// takes it, and the platform makes the mouse events the controls take from it.
bool isKeptInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

HeldInput::~HeldInput() { release(); }

void HeldInput::hold() {
  if (!holding_) QCoreApplication::instance()->installEventFilter(this);
  holding_ = true;
  doneDown_ = false;
}

void HeldInput::release() {
  if (holding_) QCoreApplication::instance()->removeEventFilter(this);
  holding_ = false;
}

void HeldInput::deliver() {
  // Handed over one at a time: a tap handled among them may hold the thread again and keep more.
  while (!holding_ && !kept_.empty()) {
    Kept next = std::move(kept_.front());
    kept_.erase(kept_.begin());
    if (next.receiver) QCoreApplication::sendEvent(next.receiver, next.event.get());
  }
}

bool HeldInput::onDone(QObject* target, const QEvent& event) const {
  const QWidget* dialog = dialogWindow_();
  if (dialog == nullptr || dialog->windowHandle() != target) return false;
  const auto& mouse = static_cast<const QMouseEvent&>(event);
  const QWidget* done = doneButtonOf(dialog->childAt(mouse.position().toPoint()));
  return done != nullptr && done->isEnabled();
}

bool HeldInput::doneIsDown(QObject* target) const {
  const QWidget* dialog = dialogWindow_();
  if (dialog == nullptr || dialog->windowHandle() != target) return false;
  const auto* done = dialog->findChild<const QAbstractButton*>(kDoneButtonName);
  return done != nullptr && done->isEnabled() && done->isDown();
}

bool HeldInput::eventFilter(QObject* target, QEvent* event) {
  // The window system's input comes to a window first; what it passes on to widgets is its own.
  if (!holding_ || !isKeptInput(event->type()) || qobject_cast<QWindow*>(target) == nullptr) return false;
  if (event->type() == QEvent::MouseButtonPress && onDone(target, *event)) {
    doneDown_ = true;
    if (done_) done_();
    return true;
  }
  // Done pressed before the thread was held (a loaded machine takes a tap's press and its release
  // apart): its release is the tap on Done, heard now. Kept, it would wait out the pause and any
  // box after it, and reach a button no longer down.
  if (event->type() == QEvent::MouseButtonRelease && !doneDown_ && doneIsDown(target)) {
    if (done_) done_();
    return true;
  }
  // The rest of that tap (its release, a second tap's double click) is Done's too.
  if (doneDown_ && (event->type() == QEvent::MouseButtonRelease ||
                    event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove)) {
    if (event->type() == QEvent::MouseButtonRelease) doneDown_ = false;
    return true;
  }
  kept_.push_back({target, std::unique_ptr<QEvent>(event->clone())});
  return true;
}

}  // namespace qtui
