#include "app/options/adapters.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

TEST(Adapters, ARefusedOpenNamesTheGroupThatOwnsTheAdapterAndHowToJoinIt) {
  test::TempDir folder;
  const auto adapter = folder.path() / "i2c-1";
  std::ofstream(adapter) << "";
  const std::string group = ::getgrgid(::getegid())->gr_name;
  EXPECT_EQ(app::joinGroupHint(adapter), "it belongs to the group " + group +
                                             ": join it with 'sudo usermod -aG " + group +
                                             " $USER' and log in again");
}

}  // namespace
