// Windows closed while Qt's Wayland client answers their frame callbacks on a thread of its own:
// destroyed at once, that thread would use what was freed ("QMutex: destroying locked mutex",
// then a crash; SIGBUS on ARM). A race, so it is met thousands of times, by clients that share one
// CPU, where the callback's thread is most often cut off half way.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/xvfb/person_run.h"
#include "tests/xvfb/weston.h"
#include "tests/xvfb/x_server.h"

namespace {

constexpr int kClients = 6;
constexpr int kWindows = 8;
constexpr int kCloses = 2000;

TEST(RetiredWindow, WindowsClosedWhileTheirFrameCallbacksComeAreNeverUsedOnceFreed) {
  test::TempDir folder;
  test::XServer server(800, 600, folder.path(), test::XServer::Manager::None);
  // The desktop shell keeps every window on screen, so that each one's callbacks come.
  test::Weston weston(server, 800, 600, folder.path(), test::Weston::Shell::Desktop);
  auto environment = weston.clientEnvironment();
  environment.push_back("QT_QPA_PLATFORM=wayland");
  // Under LeakSanitizer: Qt's Wayland libraries are named for the suppressions by a slow unwind.
  for (auto& entry : environment) {
    if (entry.starts_with("LSAN_OPTIONS=")) entry += ":fast_unwind_on_malloc=0";
  }
  const std::string cpu = std::to_string(sched_getcpu());
  std::vector<std::unique_ptr<test::Child>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<test::Child>(
        BDU_RETIRED_WINDOW_CLIENT,
        std::vector<std::string>{cpu, std::to_string(kWindows), std::to_string(kCloses)}, environment,
        folder.path() / ("client-" + std::to_string(i) + ".log")));
  }
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    // About 2 minutes together under the sanitizers, 4 on a loaded machine.
    const auto ended = clients[i]->waitFor(std::chrono::seconds(2400));
    ASSERT_TRUE(ended) << "still closing windows after 2400 s";
    const auto log = test::contents(folder.path() / ("client-" + std::to_string(i) + ".log"));
    EXPECT_EQ(test::exitStatusOf(*ended), 0) << log;
    EXPECT_NE(log.find("closed " + std::to_string(kCloses) + " windows"), std::string::npos) << log;
  }
}

}  // namespace
