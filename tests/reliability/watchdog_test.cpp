// A hung run ends the test program; its scratch folders must not outlive it.
#include "tests/reliability/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

TEST(Watchdog, AHungRunEndsTheProgramAndLeavesNoScratchFolder) {
  // Made by hand: a TempDir of this process would be removed by the dying child as well.
  std::string pattern = (std::filesystem::temp_directory_path() / "bdu-watchdog-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path base = pattern;
  EXPECT_DEATH(
      {
        const test::TempDir scratch(base);
        const test::Watchdog watchdog("the stuck run", std::chrono::seconds(0));
        std::this_thread::sleep_for(std::chrono::seconds(30));
      },
      "hung: the stuck run");
  EXPECT_TRUE(std::filesystem::is_empty(base));
  std::filesystem::remove_all(base);
}

}  // namespace
