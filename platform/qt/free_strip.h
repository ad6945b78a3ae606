#pragma once

#include <optional>

#include "platform/host/dialog_template.h"

namespace qtui {

// A rectangle in dialog units.
struct UnitRect {
  int x = 0, y = 0, cx = 0, cy = 0;
};

// The tallest band across the dialog that none of its visible controls reach into, as wide as the
// controls span and a unit clear of them above and below; none when no such band is there.
std::optional<UnitRect> freeStrip(const host::DialogTemplate& dialogTemplate);

}  // namespace qtui
