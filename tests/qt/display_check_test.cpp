#include "platform/qt/display_check.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  qtui::DisplayEnvironment environment;
  bool available;
};

TEST(DisplayCheck, NeedsADisplayServerOrAPlatformThatDrawsWithoutOne) {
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

}  // namespace
