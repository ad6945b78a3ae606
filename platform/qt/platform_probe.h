#pragma once

#include <string>
#include <string_view>

#include "platform/qt/display_check.h"

namespace qtui {

// The platform Qt is to start on, checked before Qt starts, because Qt ends the process when its
// platform cannot start: the first of QT_QPA_PLATFORM's entries (else the X display, then the
// Wayland one) whose display answers or whose device opens and whose plugin is installed. Empty,
// with one line in `why`, when none does.
std::string startablePlatform(const DisplayEnvironment& environment,
                              bool (*pluginInstalled)(std::string_view), std::string& why);

}  // namespace qtui
