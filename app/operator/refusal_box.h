#pragma once

#include <string>
#include <string_view>

#include "app/host_error.h"
#include "platform/qt/qt_frontend.h"

namespace app {

// The box's text: the advice, then below it `said` ("battery-dfi-update: WHY\n") as WHY for whoever
// sets the device up, starting with a capital and with each path kept on one line.
std::u16string refusalText(Refusal refusal, std::string_view said);

// A person who started the tool from a menu sees no terminal, so a start-up refusal is shown in a
// box too, on `frontend`.
void showRefusal(qtui::Frontend& frontend, Refusal refusal, std::string_view said);

}  // namespace app
