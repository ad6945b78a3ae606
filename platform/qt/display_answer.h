#pragma once

#include <chrono>
#include <string>

namespace qtui {

// How long a display may take to answer before the tool gives up on it: a server that accepts
// the connection and never answers would keep the dialog from ever starting.
inline constexpr std::chrono::seconds kDisplayAnswerBound{5};

// Whether the X display `display` sends its set-up reply within `bound`.
bool xDisplayAnswers(const std::string& display, std::chrono::milliseconds bound);
// Whether the Wayland compositor at the socket `path` completes a round trip within `bound`.
bool waylandDisplayAnswers(const std::string& path, std::chrono::milliseconds bound);

}  // namespace qtui
