/*
 * Starts a Weston compositor as a child process on an X server's display and builds the
 * environment its Wayland clients need. The constructor prepares the runtime folder, chooses the
 * shell's arguments, launches the child and returns only once the socket file exists, so a client
 * can be started right after it. clientEnvironment() names the same socket and the same folder,
 * which is how clients find this compositor and no other.
 */
#include "tests/xvfb/weston.h"

#include <fstream>
#include <stdexcept>

#include "tests/xvfb/person_run.h"

namespace test {

namespace {

constexpr const char* kSocket = "wayland-bdu";

}  // namespace

Weston::Weston(const XServer& server, int width, int height, const std::filesystem::path& folder, Shell shell)
    : runtime_(folder / "runtime") {
  std::filesystem::create_directories(runtime_);
  // Replaces the mode with 0700, since a runtime folder must be open to its owner alone.
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  auto environment = server.environment();
  environment.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
  std::vector<std::string> arguments{"--backend=x11-backend.so",
                                     "--use-pixman",
                                     "--idle-time=0",
                                     "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height),
                                     std::string("--socket=") + kSocket};
  if (shell == Shell::Kiosk) {
    arguments.insert(arguments.end(), {"--shell=kiosk-shell.so", "--no-config"});
  } else {
    const auto settings = folder / "weston.ini";
    // The stream closes at the end of this block, so the settings are written out before Weston
    // starts and reads them.
    std::ofstream settingsFile(settings);
    settingsFile << "[shell]\nbackground-color=0xffffffff\n";
    if (shell == Shell::DesktopWithPanel)
      settingsFile << "panel-position=top\npanel-color=0x" << std::hex << kPanelColour << "\n";
    else
      settingsFile << "panel-position=none\n";
    arguments.insert(arguments.end(), {"--shell=desktop-shell.so", "--config=" + settings.string()});
  }
  compositor_.emplace("weston", arguments, environment, folder / "weston.log");
  if (!eventually([&] { return std::filesystem::exists(runtime_ / kSocket); }, std::chrono::seconds(20)))
    throw std::runtime_error("Weston did not open its socket; see " + (folder / "weston.log").string());
}

std::vector<std::string> Weston::clientEnvironment() const {
  std::vector<std::string> entries;
  for (auto& entry : currentEnvironment()) {
    // With DISPLAY dropped too, a client has no X server to fall back on.
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
        entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("XDG_RUNTIME_DIR="))
      continue;
    entries.push_back(entry);
  }
  entries.push_back(std::string("WAYLAND_DISPLAY=") + kSocket);
  entries.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
  return entries;
}

}  // namespace test
