/*
 * Tests the choice of a Qt platform from a set of environment values, first by the values alone,
 * then with displays and devices that are really tried. The socket tests put listeners in a
 * temporary folder and pass that folder in the environment, so a name such as wayland-9 is looked
 * for there. One listener is served by a thread and answers, the other stays silent. Whether a
 * plugin is installed is handed in as a predicate, except in the last test, which asks about the
 * machine it runs on.
 */
#include "platform/qt/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/qt/platform_plugin.h"
#include "platform/qt/platform_probe.h"
#include "tests/support/temp_dir.h"

namespace {

// Leaves displays and devices as the only grounds on which a platform can be refused.
bool everyPluginInstalled(std::string_view) { return true; }

struct Case {
  qtui::DisplayEnvironment environment;
  bool available;
};

TEST(DisplayCheck, NeedsADisplayServerOrAPlatformThatDrawsWithoutOne) {
  // A row gives the Wayland display, the X display and the platform list. A listed platform needs
  // its own kind of display: ":0" with "wayland" is refused, but with "wayland;xcb" the second
  // entry fits it and the row passes.
  const Case cases[] = {
      {{nullptr, nullptr, nullptr}, false},
      {{"", "", ""}, false},
      {{nullptr, ":0", nullptr}, true},
      {{"wayland-0", nullptr, nullptr}, true},
      {{nullptr, nullptr, "offscreen"}, true},
      {{nullptr, nullptr, "eglfs"}, true},
      {{nullptr, nullptr, "linuxfb:fb=/dev/fb1"}, true},
      {{nullptr, nullptr, "xcb"}, false},
      {{"wayland-0", nullptr, "xcb"}, false},
      {{nullptr, ":0", "wayland"}, false},
      {{nullptr, ":0", "wayland;xcb"}, true},
      {{nullptr, nullptr, "wayland;xcb"}, false},
      {{nullptr, nullptr, "nonsense"}, false},
  };
  for (const auto& [environment, available] : cases) {
    SCOPED_TRACE(testing::Message() << (environment.waylandDisplay ? environment.waylandDisplay : "-") << " "
                                    << (environment.display ? environment.display : "-") << " "
                                    << (environment.qpaPlatform ? environment.qpaPlatform : "-"));
    EXPECT_EQ(qtui::displayAvailable(environment), available);
  }
}

// A compositor's core on a socket of its own, answering in a thread of its own.
class Compositor {
 public:
  explicit Compositor(const std::filesystem::path& path) : display_(wl_display_create()) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the array is copied into a zeroed address, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd, 1), 0);
    // On success the display owns the descriptor and closes it when destroyed, so this class does
    // not.
    EXPECT_EQ(wl_display_add_socket_fd(display_, fd), 0);
    serving_ = std::thread([this] {
      while (!stop_) {
        // Waits at most 50 ms for an event, which keeps the destructor's join short. Replies sit
        // in a buffer until the flush that follows.
        wl_event_loop_dispatch(wl_display_get_event_loop(display_), 50);
        wl_display_flush_clients(display_);
      }
    });
  }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  ~Compositor() {
    // The thread uses display_, so it has to be stopped and joined before the display is
    // destroyed.
    stop_ = true;
    serving_.join();
    wl_display_destroy(display_);
  }

 private:
  wl_display* display_;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

// A socket that listens and never answers: a compositor that hangs.
class ListeningSocket {
 public:
  // A client's connect succeeds without an accept, since the kernel queues the connection; only
  // the missing reply gives the hang away.
  explicit ListeningSocket(const std::filesystem::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
  }
  ~ListeningSocket() { close(fd_); }

 private:
  int fd_;
};

TEST(DisplayCheck, QtStartsOnlyOnAPlatformWhoseDisplayAnswersOrWhoseDeviceOpens) {
  test::TempDir runtime;
  ListeningSocket silent(runtime.path() / "wayland-7");
  Compositor compositor(runtime.path() / "wayland-9");
  const std::string folder = runtime.path().string();
  struct Probe {
    qtui::DisplayEnvironment environment;
    std::string platform;  // empty: refused
    std::string why;
  };
  // wayland-7 connects but stays silent and wayland-8 has no socket, yet both give the same
  // reason. A later entry in the list can still win: "xcb;offscreen" ends at offscreen with no
  // reason given. Platform options are returned whole, and a line break in a display name is
  // escaped in the reason.
  const Probe probes[] = {
      {{nullptr, ":4711", nullptr}, "", "the X display :4711 does not answer"},
      {{nullptr, ":47\n11", "xcb"}, "", "the X display :47\\x0a11 does not answer"},
      {{nullptr, ":4711", "xcb;offscreen"}, "offscreen", ""},
      {{"wayland-9", ":4711", nullptr, folder.c_str()}, "wayland", ""},
      {{"wayland-7", nullptr, "wayland", folder.c_str()},
       "",
       "the Wayland display wayland-7 does not answer"},
      {{"wayland-8", nullptr, "wayland", folder.c_str()},
       "",
       "the Wayland display wayland-8 does not answer"},
      {{nullptr, nullptr, "linuxfb:fb=/dev/null"}, "linuxfb:fb=/dev/null", ""},
      {{nullptr, nullptr, "linuxfb:size=720x1280:fb=/nonexistent/fb1"},
       "",
       "linuxfb finds no screen (/nonexistent/fb1: No such file or directory)"},
      {{nullptr, nullptr, "eglfs", nullptr, nullptr, "/dev/null"}, "eglfs", ""},
  };
  for (const auto& [environment, platform, why] : probes) {
    SCOPED_TRACE(testing::Message() << (environment.display ? environment.display : "-") << " "
                                    << (environment.qpaPlatform ? environment.qpaPlatform : "-"));
    std::string reason;
    EXPECT_EQ(qtui::startablePlatform(environment, everyPluginInstalled, reason), platform);
    EXPECT_EQ(reason, why);
  }
}

TEST(DisplayCheck, APlatformWhosePluginIsMissingIsPassedOverAsQtWouldElseEndTheProcess) {
  test::TempDir runtime;
  Compositor compositor(runtime.path() / "wayland-9");
  const std::string folder = runtime.path().string();
  // The server on wayland-9 would answer, so only this predicate can rule the platform out.
  const auto noWayland = [](std::string_view name) { return !name.starts_with("wayland"); };
  std::string reason;
  EXPECT_EQ(
      qtui::startablePlatform({"wayland-9", nullptr, "wayland;offscreen", folder.c_str()}, noWayland, reason),
      "offscreen");
  EXPECT_EQ(qtui::startablePlatform({"wayland-9", nullptr, "wayland", folder.c_str()}, noWayland, reason),
            "");
  EXPECT_EQ(reason, "Qt's plugin for the platform wayland is not installed (Debian's qt6-wayland holds it)");
}

TEST(DisplayCheck, FindsTheInstalledPlatformPluginsByTheirKeys) {
  EXPECT_TRUE(qtui::platformPluginInstalled("offscreen"));
  EXPECT_TRUE(qtui::platformPluginInstalled("xcb"));
  EXPECT_TRUE(qtui::platformPluginInstalled("LinuxFB")) << "Qt matches keys without case";
  EXPECT_FALSE(qtui::platformPluginInstalled("nonsense"));
}

}  // namespace
