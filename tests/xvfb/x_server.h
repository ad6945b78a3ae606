#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace test {

// An X server of its own (Xvfb on the first free display, one screen of the given size) with a
// window manager (openbox) running unless asked not to, and a connection to it for looking and
// pinging.
class XServer {
 public:
  enum class Manager { Openbox, None };
  XServer(int width, int height, const std::filesystem::path& logFolder, Manager manager = Manager::Openbox);
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();

  const std::string& display() const { return display_; }
  // The process environment with DISPLAY set to this server and nothing else to draw on.
  std::vector<std::string> environment() const;

  // Top-level windows the window manager manages, oldest first, and their titles.
  std::vector<xcb_window_t> clients();
  std::string title(xcb_window_t window);
  // The window it is a transient child of (WM_TRANSIENT_FOR), or none.
  xcb_window_t transientFor(xcb_window_t window);
  // The sizes of the icons a window carries for the window manager (_NET_WM_ICON), as width.
  std::vector<std::uint32_t> iconSizes(xcb_window_t window);
  // The window's client area, and with the window manager's frame, in screen pixels.
  QRect geometry(xcb_window_t window);
  QRect frameGeometry(xcb_window_t window);
  // What the screen shows there now.
  QImage grab(const QRect& area);
  // Asks the window to close, as the window manager does for its close button.
  void askToClose(xcb_window_t window);
  // Sends _NET_WM_PING as a window manager does; whether the window answered within `limit`.
  bool answersPing(xcb_window_t window, std::chrono::milliseconds limit);

 private:
  // Whether the window manager frames a window mapped now, by `giveUp`.
  bool framesWindows(std::chrono::steady_clock::time_point giveUp);
  xcb_atom_t atom(const char* name);
  void sendProtocolMessage(xcb_window_t window, xcb_atom_t protocol, std::uint32_t timestamp);

  std::string display_;
  std::optional<Child> server_;
  std::optional<Child> manager_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::uint32_t pings_ = 0;
};

// The lowest thing drawn in `image` on its background (the pixel at its top-left corner): the
// bounding box of the last band of rows that differ from it. Empty when nothing is drawn.
QRect lowestThingIn(const QImage& image);

}  // namespace test
