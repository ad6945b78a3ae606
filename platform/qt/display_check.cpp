#include "platform/qt/display_check.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace qtui {

namespace {

// Platforms that draw on a framebuffer, a GPU or in memory, without a display server.
constexpr std::array<std::string_view, 7> kServerlessPlatforms = {
    "eglfs", "linuxfb", "offscreen", "minimal", "minimalegl", "vnc", "vkkhrdisplay"};

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

bool platformUsable(std::string_view name, const DisplayEnvironment& environment) {
  for (const auto serverless : kServerlessPlatforms) {
    if (name == serverless) return true;
  }
  if (name.starts_with("wayland")) return isSet(environment.waylandDisplay);
  if (name == "xcb") return isSet(environment.display);
  return false;
}

}  // namespace

DisplayEnvironment currentDisplayEnvironment() {
  return {std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"),       std::getenv("QT_QPA_PLATFORM"),
          std::getenv("XDG_RUNTIME_DIR"), std::getenv("QT_QPA_FB_DRM"), std::getenv("QT_QPA_EGLFS_FB")};
}

bool displayAvailable(const DisplayEnvironment& environment) {
  if (!isSet(environment.qpaPlatform)) return isSet(environment.waylandDisplay) || isSet(environment.display);
  // Qt tries a list "a;b" in order; each entry may carry options after a colon.
  std::string_view platforms = environment.qpaPlatform;
  while (!platforms.empty()) {
    const auto end = platforms.find(';');
    const std::string_view entry = platforms.substr(0, end);
    if (platformUsable(entry.substr(0, entry.find(':')), environment)) return true;
    if (end == std::string_view::npos) break;
    platforms.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace qtui
