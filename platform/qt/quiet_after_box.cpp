/*
 * Filters the whole application's events to drop input that reaches a dialog's widgets just after
 * a message box closes. The filter notes the time stamp of input going to a box; begin() freezes
 * the latest as the reference and starts a clock, and quiet() judges later input by both. Until
 * begin() has named a dialog, nothing is dropped.
 */
#include "platform/qt/quiet_after_box.h"

#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QMessageBox>
#include <QTimer>

#include "platform/qt/done_button.h"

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

bool insideABox(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (qobject_cast<const QMessageBox*>(widget) != nullptr) return true;
  }
  return false;
}

// The window system's time of an input, in milliseconds; none where it gives none.
std::optional<std::uint64_t> timeOf(const QEvent& event) {
  // The cast holds because callers pass only events that isInput() accepted, each of them a
  // QInputEvent.
  const auto stamp = static_cast<const QInputEvent&>(event).timestamp();
  return stamp != 0 ? std::optional<std::uint64_t>(stamp) : std::nullopt;
}

}  // namespace

QuietAfterBox::QuietAfterBox() { QApplication::instance()->installEventFilter(this); }

QuietAfterBox::~QuietAfterBox() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void QuietAfterBox::begin(QWidget* dialog, std::chrono::milliseconds span) {
  if (dialog == nullptr || span.count() <= 0) return;
  dialog_ = dialog;
  span_ = span;
  since_.start();
  answeredAt_ = boxInputAt_;
  // A timer fires once the window system's queued input has been taken.
  queuedTaken_ = false;
  QTimer::singleShot(0, this, [this] { queuedTaken_ = true; });
}

bool QuietAfterBox::quiet(const QEvent& event) const {
  if (!queuedTaken_ || since_.elapsed() < span_.count()) return true;
  const auto at = timeOf(event);
  // With a span of 400 and a box answered at 10000, a tap stamped 10250 is dropped even if taken a
  // second later; one stamped 10400 is not. The >= test keeps the unsigned difference from
  // wrapping.
  return answeredAt_ && at && *at >= *answeredAt_ &&
         *at - *answeredAt_ < static_cast<std::uint64_t>(span_.count());
}

bool QuietAfterBox::eventFilter(QObject* target, QEvent* event) {
  if (!isInput(event->type())) return false;
  // Widgets only: their window passes the event on to them, to a box inside it too.
  const auto* widget = qobject_cast<const QWidget*>(target);
  if (widget == nullptr) return false;
  if (insideABox(widget)) {
    if (const auto at = timeOf(*event)) boxInputAt_ = at;
    return false;
  }
  // The null test comes first: before begin(), since_ is not running and quiet() could not read
  // it.
  return dialog_ != nullptr && widget->window() == dialog_.data() && doneButtonOf(widget) == nullptr &&
         quiet(*event);
}

}  // namespace qtui
