#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/xvfb/x_server.h"

namespace test {

// A Wayland compositor (Weston, software rendering) in a window of `server` that covers its
// screen, so the X server's pointer drives it and its root shows what Weston draws. Its sockets
// are in a private runtime folder under `folder`.
class Weston {
 public:
  // The kiosk shell places every window itself, deterministically: a toplevel fills the screen
  // (one of fixed size is centred), and a transient child is put over its parent. The desktop
  // shell places windows where it likes and leaves their title bars to the client; here it has a
  // white background and no panel, so that whatever is not white is a window's, or else a panel
  // along the top in kPanelColour.
  enum class Shell { Kiosk, Desktop, DesktopWithPanel };
  static constexpr unsigned kPanelColour = 0xff00ff00;

  Weston(const XServer& server, int width, int height, const std::filesystem::path& folder,
         Shell shell = Shell::Kiosk);
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // The process environment of a Wayland client of this compositor, with nothing else to draw on.
  std::vector<std::string> clientEnvironment() const;

 private:
  std::filesystem::path runtime_;
  std::optional<Child> compositor_;
};

}  // namespace test
