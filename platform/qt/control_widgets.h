#pragma once

#include <QWidget>
#include <functional>

#include "platform/host/dialog.h"
#include "platform/qt/dialog_units.h"

namespace qtui {

// Creates the widget that draws `control` in the client area, at its template rectangle in
// pixels. Push buttons report their clicks through `onClick`.
// Whether the template's item is drawn as a push button.
bool isPushButton(const host::DialogItem& item);

QWidget* createControlWidget(const host::Control& control, BaseUnits units, QWidget* client,
                             const std::function<void()>& onClick);

// Puts the control's widget at its template rectangle, in pixels of the dialog at `scale`.
void placeControlWidget(QWidget* widget, const host::Control& control, BaseUnits units, Scale scale);

// Shows the control's current text, enabled state and progress range and position.
void showControlState(QWidget* widget, const host::Control& control);

}  // namespace qtui
