#pragma once

#include <qpa/qwindowsysteminterface.h>

#include <QWidget>
#include <QWindow>

namespace test {

// Input the platform has queued but not yet delivered, at `widget`'s centre: a press, a release, or
// both.
inline void queueButtonOn(QWidget* widget, QEvent::Type type) {
  QWindow* window = widget->window()->windowHandle();
  const QPointF local = widget->mapTo(widget->window(), QPointF(widget->rect().center()));
  const QPointF global = widget->mapToGlobal(QPointF(widget->rect().center()));
  QWindowSystemInterface::handleMouseEvent(window, local, global,
                                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                           Qt::LeftButton, type);
}

inline void queuePressOn(QWidget* widget) { queueButtonOn(widget, QEvent::MouseButtonPress); }
inline void queueReleaseOn(QWidget* widget) { queueButtonOn(widget, QEvent::MouseButtonRelease); }

inline void queueClickOn(QWidget* widget) {
  queuePressOn(widget);
  queueReleaseOn(widget);
}

}  // namespace test
