#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/xvfb/x_server.h"

namespace test {

// A Wayland compositor (Weston, kiosk shell, software rendering) in a window of `server` that
// covers its screen, so the X server's pointer drives it and its root shows what Weston draws.
// Its sockets are in a private runtime folder under `folder`.
class Weston {
 public:
  Weston(const XServer& server, int width, int height, const std::filesystem::path& folder);
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // The process environment of a Wayland client of this compositor, with nothing else to draw on.
  std::vector<std::string> clientEnvironment() const;

 private:
  std::filesystem::path runtime_;
  std::optional<Child> compositor_;
};

}  // namespace test
