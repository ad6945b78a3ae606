/*
 * Picks the platform to start on by trying a list of entries in order and returning the first that
 * passes two tests: its display answers or its device opens, and then its plugin is installed.
 * Each entry is split into a name, which selects the check, and options, which can redirect it to
 * another device. Failed checks hand back a reason, and these are joined into the message for the
 * caller when no entry passes. Devices are opened only as a trial and closed at once.
 */
#include "platform/qt/platform_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/qt/display_answer.h"

namespace qtui {

namespace {

// Platforms that need neither a display nor a device the tool can check.
constexpr std::string_view kUncheckedPlatforms[] = {"offscreen", "minimal", "minimalegl", "vnc",
                                                    "vkkhrdisplay"};

// Text from the environment, on one line.
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned they are copied, which keeps UTF-8 text whole.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      // Room for a backslash, an x, two hex digits and the closing null: a newline becomes \x0a.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// An empty variable counts as unset. The result points into the caller's text, so that must
// outlive it.
std::string_view valueOr(const char* value, std::string_view fallback) {
  return value != nullptr && *value != '\0' ? std::string_view(value) : fallback;
}

// The socket of a Wayland display: a path, or a name in the runtime folder. Empty when there is none.
std::string waylandSocket(std::string_view display, std::string_view runtimeFolder) {
  // With the runtime folder "/run/user/1000", "wayland-0" becomes "/run/user/1000/wayland-0"; an
  // absolute path needs no folder.
  if (display.starts_with('/')) return std::string(display);
  if (runtimeFolder.empty()) return {};
  return std::string(runtimeFolder) + "/" + std::string(display);
}

// Whether the device opens as the platform opens it; `why` gets the system's reason when not.
bool deviceOpens(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why = shown(path) + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

std::vector<std::string> drmDevices() {
  std::vector<std::string> found;
  // With an error code, a folder that cannot be opened gives an empty range instead of an
  // exception.
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", failed)) {
    if (entry.path().filename().string().starts_with("card")) found.push_back(entry.path().string());
  }
  // A directory lists its entries in no set order; sorting makes the order of trials repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

bool anyDrmDeviceOpens(std::string& why) {
  const auto devices = drmDevices();
  if (devices.empty()) {
    why = "no DRM device in /dev/dri";
    return false;
  }
  // When every device fails, the reason left is that of the last one tried.
  for (const auto& device : devices) {
    if (deviceOpens(device, why)) return true;
  }
  return false;
}

// The value of option `name` in "platform:name=value:other".
std::string_view optionOf(std::string_view options, std::string_view name) {
  while (!options.empty()) {
    const auto end = options.find(':');
    const std::string_view option = options.substr(0, end);
    // The length test keeps the index in range, and the "=" test stops "fb" from matching "fbx=1".
    // In "tty=/dev/tty1:fb=/dev/fb1", "fb" skips the first option and yields "/dev/fb1".
    if (option.size() > name.size() && option.starts_with(name) && option[name.size()] == '=')
      return option.substr(name.size() + 1);
    if (end == std::string_view::npos) break;
    options.remove_prefix(end + 1);
  }
  return {};
}

bool starts(std::string_view name, std::string_view options, const DisplayEnvironment& environment,
            std::string& why) {
  // These pass at once, but the caller still requires their plugin.
  for (const auto unchecked : kUncheckedPlatforms) {
    if (name == unchecked) return true;
  }
  if (name == "xcb") {
    const std::string_view display = valueOr(environment.display, "");
    if (display.empty()) {
      why = "DISPLAY is not set";
      return false;
    }
    if (xDisplayAnswers(std::string(display), kDisplayAnswerBound)) return true;
    why = "the X display " + shown(display) + " does not answer";
    return false;
  }
  if (name.starts_with("wayland")) {
    const std::string_view display = valueOr(environment.waylandDisplay, "");
    if (display.empty()) {
      why = "WAYLAND_DISPLAY is not set";
      return false;
    }
    const std::string socket = waylandSocket(display, valueOr(environment.runtimeFolder, ""));
    // A relative name without a runtime folder gives no socket, and is reported as a display that
    // does not answer.
    if (!socket.empty() && waylandDisplayAnswers(socket, kDisplayAnswerBound)) return true;
    why = "the Wayland display " + shown(display) + " does not answer";
    return false;
  }
  if (name == "linuxfb") {
    // Unset, empty and "0" all select the framebuffer; any other value selects DRM.
    if (valueOr(environment.framebufferDrm, "0") != "0") {
      if (anyDrmDeviceOpens(why)) return true;
    } else {
      const std::string_view device = optionOf(options, "fb");
      if (deviceOpens(std::string(device.empty() ? "/dev/fb0" : device), why)) return true;
    }
    // Wraps the reason the failed check has just stored.
    why = "linuxfb finds no screen (" + why + ")";
    return false;
  }
  if (name == "eglfs") {
    // Each check gets its own string, so the message can give both reasons.
    std::string noDrm;
    if (anyDrmDeviceOpens(noDrm)) return true;
    std::string noFramebuffer;
    if (deviceOpens(std::string(valueOr(environment.eglfsFramebuffer, "/dev/fb0")), noFramebuffer))
      return true;
    why = "eglfs finds no screen (" + noDrm + "; " + noFramebuffer + ")";
    return false;
  }
  why = "Qt has no platform " + shown(name) + " the dialog can use";
  return false;
}

}  // namespace

std::string startablePlatform(const DisplayEnvironment& environment,
                              bool (*pluginInstalled)(std::string_view), std::string& why) {
  // Unset, the X display comes first: it serves Wayland desktops too, through their X server.
  std::string_view platforms = valueOr(environment.qpaPlatform, "xcb;wayland");
  // The same test as in valueOr: an empty variable means the default list, not a choice.
  const bool chosenByUser = environment.qpaPlatform != nullptr && *environment.qpaPlatform != '\0';
  std::string reasons;
  while (!platforms.empty()) {
    const auto end = platforms.find(';');
    const std::string_view entry = platforms.substr(0, end);
    const auto colon = entry.find(':');
    // For "linuxfb:fb=/dev/fb1" the name is "linuxfb" and the options are "fb=/dev/fb1"; without a
    // colon the name is the whole entry.
    const std::string_view name = entry.substr(0, colon);
    const std::string_view options = colon == std::string_view::npos ? "" : entry.substr(colon + 1);
    std::string reason;
    if (starts(name, options, environment, reason)) {
      // The entry goes back with its options, so that Qt starts on the device checked here.
      if (pluginInstalled(name)) return std::string(entry);
      // Replaces the text rather than adding to it: a check that passed on a second DRM device has
      // left the first one's failure there.
      reason = "Qt's plugin for the platform " + shown(name) + " is not installed";
      if (name.starts_with("wayland")) reason += " (Debian's qt6-wayland holds it)";
    }
    // An unset variable is no reason to mention when the user did not ask for that platform.
    if (chosenByUser || reason.find("is not set") == std::string::npos)
      reasons += (reasons.empty() ? "" : "; ") + reason;
    if (end == std::string_view::npos) break;
    platforms.remove_prefix(end + 1);
  }
  // With no platform chosen and neither display variable set, both reasons were dropped, and the
  // general message stands in.
  why = reasons.empty() ? "no display for the dialog" : reasons;
  return {};
}

}  // namespace qtui
