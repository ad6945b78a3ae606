#pragma once

#include <QLatin1String>
#include <QWidget>

#include "platform/qt/widget_properties.h"

namespace qtui {

// The dialog's Done button, where `widget` is it or lies inside it; none elsewhere.
inline const QWidget* doneButtonOf(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (widget->objectName() == QLatin1String(kDoneButtonName)) return widget;
  }
  return nullptr;
}

}  // namespace qtui
