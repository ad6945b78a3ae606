// The files a run writes besides the device folder: the trace, the bus log and the report.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "tests/support/immutable.h"
#include "tests/support/scripted_run.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { tool.writeState(R"({"current_mA": 30})"); }
  fs::path image() const { return tool.root() / "DFI" / "QOV_R5_FW130_MP.dfi"; }
  fs::path report() const { return tool.folder() / "report.json"; }
  test::ScriptedRun tool{test::kAsShipped};
};

TEST_F(Outputs, AnOutputNamingAnInputIsRefusedAndEveryFileKept) {
  std::ofstream(tool.tracePath()) << "yesterday's trace";
  const std::string imageBefore = contents(image());
  const std::string stateBefore = contents(tool.statePath());
  const std::string settingsBefore = contents(tool.config());
  struct Case {
    std::vector<std::string> extra;
    std::string says;
  };
  for (const Case& c : {
           Case{{"--trace", image().string()}, "is the image \\DFI\\QOV_R5_FW130_MP.dfi"},
           Case{{"--report", tool.statePath().string()}, "is the emulated gauge's state file"},
           Case{{"--bus-log", tool.config().string()}, "is the settings file"},
           // Through a link, and after another output that is fine.
           Case{{"--report", (tool.folder() / "link").string()}, "is the image"},
       }) {
    SCOPED_TRACE(c.says);
    fs::remove(tool.folder() / "link");
    fs::create_symlink(image(), tool.folder() / "link");
    const auto result = tool.run(c.extra);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("; an output is never written over an input\n")) << result.err;
    EXPECT_EQ(contents(image()), imageBefore);
    EXPECT_EQ(contents(tool.statePath()), stateBefore);
    EXPECT_EQ(contents(tool.config()), settingsBefore);
    EXPECT_EQ(contents(tool.tracePath()), "yesterday's trace");
  }
}

TEST_F(Outputs, ARefusedStartLeavesEarlierOutputsByteForByte) {
  const fs::path busLog = tool.folder() / "bus.log";
  std::ofstream(tool.tracePath()) << "yesterday's trace";
  std::ofstream(report()) << "{\"yesterday\": true}";
  std::ofstream(busLog) << "w3@0x55";
  tool.writeState(R"({"firmware_version": 12})");
  const auto result = tool.run({"--report", report().string(), "--bus-log", busLog.string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(contents(tool.tracePath()), "yesterday's trace");
  EXPECT_EQ(contents(report()), "{\"yesterday\": true}");
  EXPECT_EQ(contents(busLog), "w3@0x55");
}

TEST_F(Outputs, AReportIsReplacedWholeAndNothingElseIsLeftBeside) {
  std::ofstream(report()) << "{\"yesterday\": true}";
  std::ofstream(tool.tracePath()) << "";
  const auto before = fs::directory_iterator(tool.folder());
  std::vector<fs::path> entriesBefore(fs::begin(before), fs::end(before));
  const auto result = tool.run({"--report", report().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(contents(report()).starts_with("{\n  \"outcome\": \"success\""));
  const auto after = fs::directory_iterator(tool.folder());
  std::vector<fs::path> entriesAfter(fs::begin(after), fs::end(after));
  std::sort(entriesBefore.begin(), entriesBefore.end());
  std::sort(entriesAfter.begin(), entriesAfter.end());
  EXPECT_EQ(entriesAfter, entriesBefore);
}

// Exit status 3: the gauge was updated, but an output asked for lost what it was given.
TEST_F(Outputs, AGoodUpdateWithAnOutputThatCannotBeWrittenEndsInThree) {
  for (const auto& [option, what] : std::vector<std::pair<std::string, std::string>>{
           {"--trace", "the trace"}, {"--bus-log", "the bus log"}, {"--report", "the report"}}) {
    SCOPED_TRACE(option);
    test::ScriptedRun run{test::kAsShipped};
    run.writeState(R"({"current_mA": 30})");
    const auto result = run.run({option, "/dev/full"});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.out.find("box: [INFO] Battery DFI update success !"), std::string::npos);
    EXPECT_EQ(result.err,
              "battery-dfi-update: /dev/full: " + what + " is incomplete: No space left on device\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "a device is written in place, never replaced";
  }
  test::ScriptedRun failing{test::kAsShipped};
  failing.writeState(R"({"current_mA": 30, "faults": {"erase_failures": 3}})");
  EXPECT_EQ(failing.run({"--trace", "/dev/full"}).status, 1) << "a failed update stays 1";
}

// The gauge keeps its own state
// in the live file beside the JSON: one it cannot write stops the run before anything is sent.
TEST_F(Outputs, AGaugeThatCannotKeepItsStateFailsTheRunTruthfully) {
  ASSERT_EQ(tool.run({"--check"}).status, 0);
  const fs::path live = tool.statePath().string() + ".live";
  ASSERT_TRUE(fs::exists(live));
  const std::string stateBefore = contents(tool.statePath());
  std::optional<test::Immutable> stuck(live);
  if (!stuck->set()) GTEST_SKIP() << stuck->refusal();
  const auto result = tool.run({});
  stuck.reset();
  EXPECT_EQ(result.status, 2) << result.out;
  EXPECT_EQ(result.out.find("success"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(live.string() + ": cannot be written"), std::string::npos) << result.err;
  EXPECT_EQ(contents(tool.statePath()), stateBefore);
}

}  // namespace
