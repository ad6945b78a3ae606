#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QWidget>

namespace test {

// The message boxes shown now, whether windows of their own (a desktop) or drawn inside the
// dialog's window (full screen, a framebuffer); those inside a window in their stacking order, so
// the latest is last.
inline QList<QMessageBox*> boxesOnScreen() {
  QList<QMessageBox*> shown;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* box = qobject_cast<QMessageBox*>(top)) shown << box;
    for (QMessageBox* inside : top->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) {
      if (inside->isVisible()) shown << inside;
    }
  }
  return shown;
}

// The box a person answers first: the latest one.
inline QMessageBox* latestBox() {
  const QList<QMessageBox*> shown = boxesOnScreen();
  return shown.isEmpty() ? nullptr : shown.back();
}

}  // namespace test
