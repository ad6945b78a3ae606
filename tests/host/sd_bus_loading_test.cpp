// libsystemd is loaded only where the shutdown inhibitor is taken, and only when a system bus may
// be there: no other start of the tool pays for its libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/shutdown_inhibitor.h"

namespace {

bool sdBusLoaded() {
  void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  ::dlclose(library);
  return true;
}

TEST(SdBusLoading, OnlyWhenASystemBusMayBeThere) {
  if (::access("/run/dbus/system_bus_socket", F_OK) == 0) GTEST_SKIP() << "this machine has a system bus";
  ASSERT_FALSE(sdBusLoaded()) << "loaded before any inhibitor was asked for";
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  const auto none = host::ShutdownInhibitor::take();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().line, "no system bus: No such file or directory");
  EXPECT_FALSE(sdBusLoaded());

  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const auto unreachable = host::ShutdownInhibitor::take();
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().line.starts_with("no system bus: ")) << unreachable.error().line;
  EXPECT_TRUE(sdBusLoaded());
}

}  // namespace
