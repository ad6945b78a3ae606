#include "platform/qt/quiet_after_box.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include "platform/qt/widget_properties.h"

namespace qtui {

namespace {

bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      return true;
    default:
      return false;
  }
}

bool insideABoxOrDone(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (qobject_cast<const QMessageBox*>(widget) != nullptr) return true;
    if (widget->objectName() == QLatin1String(kDoneButtonName)) return true;
  }
  return false;
}

}  // namespace

void QuietAfterBox::begin(QWidget* dialog, std::chrono::milliseconds span) {
  if (dialog == nullptr || span.count() <= 0) return;
  dialog_ = dialog;
  span_ = span;
  since_.start();
  if (!listening_) QApplication::instance()->installEventFilter(this);
  listening_ = true;
}

void QuietAfterBox::end() {
  if (listening_) QApplication::instance()->removeEventFilter(this);
  listening_ = false;
}

bool QuietAfterBox::eventFilter(QObject* target, QEvent* event) {
  if (!isInput(event->type())) return false;
  if (dialog_ == nullptr || since_.elapsed() >= span_.count()) {
    end();
    return false;
  }
  // Widgets only: their window passes the event on to them, to a box inside it too.
  const auto* widget = qobject_cast<const QWidget*>(target);
  return widget != nullptr && widget->window() == dialog_.data() && !insideABoxOrDone(widget);
}

}  // namespace qtui
