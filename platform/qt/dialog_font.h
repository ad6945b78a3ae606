#pragma once

#include <QFont>

#include "platform/host/dialog_template.h"
#include "platform/qt/dialog_units.h"

namespace qtui {

// The template's font, sized as the device sizes it: points to whole pixels at the screen's
// logical resolution. A template without a font uses the platform's, "MS Shell Dlg" 8 points.
QFont dialogFont(const host::DialogTemplate& dialogTemplate);

// The font at `scale`, in whole pixels.
QFont scaledFont(QFont font, Scale scale);

// Base units measured on the font itself, so the layout follows the font that is installed.
BaseUnits baseUnitsOf(const QFont& font);

}  // namespace qtui
