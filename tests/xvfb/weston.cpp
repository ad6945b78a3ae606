#include "tests/xvfb/weston.h"

#include <stdexcept>

#include "tests/xvfb/person_run.h"

namespace test {

namespace {

constexpr const char* kSocket = "wayland-bdu";

}  // namespace

Weston::Weston(const XServer& server, int width, int height, const std::filesystem::path& folder)
    : runtime_(folder / "runtime") {
  std::filesystem::create_directories(runtime_);
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  auto environment = server.environment();
  environment.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
  // The kiosk shell places every window itself, deterministically: a toplevel fills the screen (one
  // of fixed size is centred), and a transient child is put over its parent.
  compositor_.emplace(
      "weston",
      std::vector<std::string>{"--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                               "--no-config", "--idle-time=0", "--width=" + std::to_string(width),
                               "--height=" + std::to_string(height), std::string("--socket=") + kSocket},
      environment, folder / "weston.log");
  if (!eventually([&] { return std::filesystem::exists(runtime_ / kSocket); }, std::chrono::seconds(20)))
    throw std::runtime_error("Weston did not open its socket; see " + (folder / "weston.log").string());
}

std::vector<std::string> Weston::clientEnvironment() const {
  std::vector<std::string> entries;
  for (auto& entry : currentEnvironment()) {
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
