// The README's table of options keeps up with the tool's own.
#include "app/options/option_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// The flags the README's options table names in its first column.
std::set<std::string> readmeFlags() {
  std::ifstream in(std::string(BDU_SOURCE_DIR) + "/README.md");
  std::set<std::string> flags;
  // The capture group leaves out the backtick and stops at the first character a flag can't hold,
  // so a cell with `--report FILE` yields --report.
  const std::regex flag(R"(`(--?[a-zA-Z][a-z0-9-]*))");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| `-")) continue;
    // Cutting at the first column separator keeps flags mentioned in a row's later cells out of
    // the set.
    const std::string first = line.substr(0, line.find(" | "));
    for (auto it = std::sregex_iterator(first.begin(), first.end(), flag); it != std::sregex_iterator(); ++it)
      flags.insert((*it)[1]);
  }
  return flags;
}

TEST(OptionTable, IsTheReadmesTable) {
  std::set<std::string> tool = {"-h", "--help", "-V", "--version"};
  for (const auto& option : app::kOptionTable) {
    tool.insert(std::string(option.flag));
    if (!option.shortFlag.empty()) tool.insert(std::string(option.shortFlag));
  }
  // Comparing whole sets fails both for a flag the README lacks and for one the tool no longer
  // has; an unreadable README gives an empty set and fails too.
  EXPECT_EQ(readmeFlags(), tool);
}

// A settings line names an option by its long flag with underscores; some are for the command line only.
TEST(OptionTable, SettingsSpellTheFlagWithUnderscores) {
  ASSERT_NE(app::optionNamed("sim_state"), nullptr);
  EXPECT_EQ(app::optionNamed("sim_state")->flag, "--sim-state");
  EXPECT_EQ(app::optionNamed("sim-state"), nullptr);
  EXPECT_EQ(app::optionNamed("rom_mode_firmware"), nullptr);
  EXPECT_EQ(app::optionNamed("check"), nullptr);
  EXPECT_EQ(app::optionNamed("config"), nullptr);
}

// The help shows the default a run takes, where there is one, and never a default there is not.
TEST(OptionTable, HelpShowsTheDefaultTheRunTakes) {
  for (const auto& option : app::kOptionTable) {
    EXPECT_EQ(option.help.find("{default}") != std::string_view::npos, !option.defaultValue.empty())
        << option.flag;
    EXPECT_EQ(app::helpOf(option).find('{'), std::string::npos) << option.flag;
  }
  EXPECT_NE(app::helpOf(*app::optionNamed("clock")).find("real (default)"), std::string::npos);
}

}  // namespace
