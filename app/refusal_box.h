#pragma once

#include <string_view>

#include "platform/qt/qt_frontend.h"

namespace app {

// A person who started the tool from a menu sees no terminal, so a start-up refusal is shown in a
// box too: `said` is what went to standard error ("battery-dfi-update: WHY\n"), shown as WHY. On
// the run's frontend, or, before the run has one, on one started for the box; nothing without a
// display.
void showRefusal(int argc, char** argv, qtui::Frontend* frontend, std::string_view said);

}  // namespace app
