#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/support/scripted_run.h"

namespace {

// getline drops the newline, so "a\n\nb\n" gives "a", "" and "b": blank lines are kept, and the
// final newline adds no empty entry.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Every line but the progress lines and the readouts while waiting.
std::vector<std::string> withoutProgress(const std::string& text) {
  auto result = lines(text);
  std::erase_if(result, [](const std::string& line) {
    return line.starts_with("progress: ") || line.starts_with("current: ");
  });
  return result;
}

// Keeps what withoutProgress drops, except the "current: " readouts, which appear in neither
// result.
std::vector<std::string> progressLines(const std::string& text) {
  auto result = lines(text);
  std::erase_if(result, [](const std::string& line) { return !line.starts_with("progress: "); });
  return result;
}

// The first line of every run on the emulated gauge.
constexpr const char* kEmulated = "the gauge is emulated (--bus sim): no real battery is touched";
constexpr const char* kWaiting = "waiting up to 30 s for a charging current below 60 mA";
// The doubled backslashes stand for the printed characters \r\n, not for a real line break. The
// tool prints a box's breaks escaped, so the box stays one entry after lines().
constexpr const char* kFailedBox = "box: [Error] DFI Downdload failed!\\r\\nPlease download again!";
// Starts with "; " because it is appended directly to the cause in the result line.
constexpr const char* kNoImage = "; the emulated gauge's data flash equals neither image file";

// GoogleTest builds a new fixture for each test, so a changed image, state or variable doesn't
// carry over to the next test.
class Tool : public ::testing::Test {
 protected:
  test::ScriptedRun tool{test::kAsShipped};
};

// The wait has to end before its 30 s are over, so the output shows one waiting line and then the
// success box. The result line also names the image that the emulated flash now equals, which
// checks the data written and not just the box.
TEST_F(Tool, UpdatesAFreshGaugeOnceTheCurrentHasFallen) {
  const auto result = tool.run({"--wait-current", "30"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(withoutProgress(result.out),
            (std::vector<std::string>{kEmulated, kWaiting, "box: [INFO] Battery DFI update success !",
                                      "result: the update succeeded; the emulated gauge's data flash now "
                                      "equals \\DFI\\QOV_R5_FW130_MP.dfi"}));
  // A line per change, rising, the last one before the final box.
  const auto progress = progressLines(result.out);
  // An assertion that stops the test, since front() and back() on an empty vector are undefined.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), "progress: 8/50");
  EXPECT_EQ(progress.back(), "progress: 49/50");
  // Compares positions in the unsplit output, because splitting it into progress and other lines
  // loses their order relative to each other.
  EXPECT_LT(result.out.find(progress.back()), result.out.find("box: [INFO]"));
  // The trace went to its file, not to standard error, and holds only what the logic writes: the
  // write transfers' lines and the rows', nothing the host says (the shutdown inhibitor's included).
  const auto trace = lines(tool.trace());
  EXPECT_EQ(trace.size(), 32u + 172u + 2u) << tool.trace();
  for (const auto& line : trace)
    EXPECT_TRUE(line.starts_with(" Dll write ") || line.starts_with(" i =")) << line;
}

// Each case gives the gauge's state, the boxes it must lead to and the cause named at the end. The
// lines common to the cases are added in the loop, so the table holds only the differences.
TEST_F(Tool, EachFailingRunEndsWithItsBoxesItsCauseAndExitStatusOne) {
  struct Case {
    const char* name;
    std::string state;
    std::vector<std::string> boxes;
    // May contain ROOT, which the loop replaces with the run's own root, as that path is known
    // only once the run exists.
    std::string cause;
    // The default fits runs that stop before the flash holds a full image. The Impedance Track
    // case overrides it, because there the flash was written completely and only the later start
    // failed.
    std::string image = kNoImage;
    bool imageRemoved = false;
  };
  const std::vector<Case> cases = {
      {"erase fails",
       R"({"faults": {"erase_failures": 3}})",
       {"box: [ERROR] Flash could not be erased. Data Flash Image programming is aborted.",
        "box: [ERROR]  Download FAIL! ", kFailedBox},
       "the gauge refused the erase of its data flash 3 times"},
      {"a row is refused",
       R"({"faults": {"refuse_rows": [5]}})",
       {"box: [ERROR]  Can't write data correctly!  ", "box: [ERROR]  Download FAIL! ", kFailedBox},
       "the gauge refused data flash row 5"},
      {"Impedance Track never starts",
       R"({"it_enable_delay_ms": null})",
       {"box: [INFO]  IT Enable FAIL! "},
       "Impedance Track did not start after the update",
       "; the emulated gauge's data flash now equals \\DFI\\QOV_R5_FW130_MP.dfi"},
      {"unknown firmware",
       R"({"firmware_version": "0x0101"})",
       {"box: [ERROR]  This is not correct FW ", kFailedBox},
       "the gauge reported firmware version 0x0101, which is neither 0x2701 nor 0x3001"},
      // The boxes say the erase failed; only the transfers show the gauge never reached ROM mode.
      {"a wrong key",
       R"({"full_access_key": ["0x1111", "0x2222"]})",
       {"box: [ERROR] Flash could not be erased. Data Flash Image programming is aborted.",
        "box: [ERROR]  Download FAIL! ", kFailedBox},
       "the gauge never answered in ROM mode after the full-access key (the key is probably wrong)"},
      {"the image missing",
       "{}",
       {"box: [ERROR]  Can't find DFI file... ", kFailedBox},
       "the image \\DFI\\QOV_R5_FW130_MP.dfi (ROOT/DFI/QOV_R5_FW130_MP.dfi) is missing",
       kNoImage,
       true},
      {"no gauge",
       R"({"faults": {"refuse_requests": true}})",
       {"box: [Error] Can't read charging current"},
       "the gauge never answered"},
  };
  for (const Case& c : cases) {
    // A run of its own per case, so that a removed image or a partly written flash can't affect
    // the cases after it.
    test::ScriptedRun run{test::kAsShipped};
    run.writeState(c.state);
    if (c.imageRemoved) std::filesystem::remove(run.root() / "DFI" / "QOV_R5_FW130_MP.dfi");
    const auto report = run.folder() / "report.json";
    const auto result = run.run({"--wait-current", "30", "--report", report.string()});
    EXPECT_EQ(result.status, 1) << c.name;
    std::string cause = c.cause;
    // Replaces the four letters of ROOT at their first occurrence. With a root of /tmp/x/root,
    // "(ROOT/DFI/..." becomes "(/tmp/x/root/DFI/...". Causes without the word are left as they
    // are.
    if (const auto at = cause.find("ROOT"); at != std::string::npos)
      cause.replace(at, 4, run.root().string());
    auto expected = c.boxes;
    // The name is compared as a std::string, since comparing two char pointers would compare
    // addresses. Without a gauge the first current reading already fails, so no waiting line is
    // printed. Both inserts go to the front, so kWaiting has to be inserted before kEmulated to
    // end up second.
    if (c.name != std::string("no gauge")) expected.insert(expected.begin(), kWaiting);
    expected.insert(expected.begin(), kEmulated);
    expected.push_back("result: the update failed: " + cause + c.image);
    EXPECT_EQ(withoutProgress(result.out), expected) << c.name;
    std::ifstream in(report);
    // The report holds the bare cause; the "result:" prefix and the remark about the data flash
    // belong to the printed line only. A report that is absent or not JSON makes parse throw,
    // which fails the test.
    EXPECT_EQ(nlohmann::json::parse(in)["cause"], cause) << c.name;
  }
}

// The sample folder lists its images in SHA256SUMS, so every other run here checks them too.
TEST_F(Tool, ASampleImageWithOneFlippedByteIsRefused) {
  // The file keeps its length and differs in one bit, so only a check of its contents can notice
  // the change.
  const auto image = tool.root() / "DFI" / "QOV_R5_FW130_MP.dfi";
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(700);
  // XOR with 0x40 flips a single bit, so the byte is sure to differ whatever it was: 0x00 becomes
  // 0x40 and 0x41 becomes 0x01.
  const char byte = static_cast<char>(file.get() ^ 0x40);
  // get() moved the position on to 701, so it must go back to 700 to overwrite the same byte. A
  // file stream also needs a seek between reading and writing.
  file.seekp(700);
  file.put(byte);
  // Closing flushes the changed byte to disk before the tool reads the image.
  file.close();
  const auto result = tool.run({"--wait-current", "30"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(withoutProgress(result.out),
            (std::vector<std::string>{kEmulated, kWaiting,
                                      "box: [ERROR]  DFI file does not match SHA256SUMS ", kFailedBox,
                                      "result: the update failed: the image \\DFI\\QOV_R5_FW130_MP.dfi (" +
                                          image.string() + ") does not match \\DFI\\SHA256SUMS" + kNoImage}));
}

// The 1500 ms delay makes the first try to start Impedance Track miss and the second succeed,
// which shows in the box's two exclamation marks instead of one. Firmware 0x2701 also selects the
// FW127 image, where the fresh gauge above received the FW130 one.
TEST_F(Tool, TheSecondTryOfImpedanceTrackStillSucceeds) {
  tool.writeState(R"({"it_enable_delay_ms": 1500, "firmware_version": "0x2701"})");
  const auto result = tool.run({"--wait-current", "30"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(withoutProgress(result.out),
            (std::vector<std::string>{kEmulated, kWaiting, "box: [INFO] Battery DFI update success !!",
                                      "result: the update succeeded; the emulated gauge's data flash now "
                                      "equals \\DFI\\QOV_R5_FW127_DV3.dfi"}));
}

// With no --wait-current the current is judged at once: 415 mA lies outside 0 to 59 mA. The
// comparison uses lines() without a filter, so it also proves that no progress or readout was
// printed.
TEST_F(Tool, WithoutWaitingTheGateRefusesAHighCurrent) {
  const auto result = tool.run({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      lines(result.out),
      (std::vector<std::string>{kEmulated, "box: [Error] Charging current > 60 mA or  at discharge state",
                                "result: the update failed: the charging current was 415 mA, not 0 to 59 mA" +
                                    std::string(kNoImage)}));
}

TEST_F(Tool, SaysEachReadoutWhileWaitingAndGivesUpWhenTheCurrentStaysHigh) {
  // Pairs of milliseconds and milliamperes. The readouts at 3 and 6 s see 500 mA, those at 9 and
  // 12 s see -20 mA, which is reported as discharging. Counted from 3 s, that leaves 10, 7, 4 and
  // 1 s. A negative current is below 60 mA but still doesn't end the wait.
  tool.writeState(R"({"current_mA": [[0, 500], [6000, 500], [9000, -20]]})");
  const auto result = tool.run({"--wait-current", "10"});
  EXPECT_EQ(result.status, 1);
  // Readouts every 3 s from 3 s on; the wait runs from the first one to 13 s.
  EXPECT_EQ(
      lines(result.out),
      (std::vector<std::string>{kEmulated, "waiting up to 10 s for a charging current below 60 mA",
                                "current: 500 mA, waiting for 0 to 59 mA, 10 s left",
                                "current: 500 mA, waiting for 0 to 59 mA, 7 s left",
                                "current: discharging, waiting for 0 to 59 mA, 4 s left",
                                "current: discharging, waiting for 0 to 59 mA, 1 s left",
                                "result: gave up: the charging current did not fall below 60 mA within 10 s "
                                "(last readout: discharging)" +
                                    std::string(kNoImage)}));
}

TEST_F(Tool, WithoutAKeyTheScriptedOperatorDoesNotStart) {
  tool.writeSettings("# no key here\n");
  tool.writeState(R"({"current_mA": 30})");
  const auto busLog = tool.folder() / "bus.log";
  const auto result = tool.run({"--bus-log", busLog.string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "battery-dfi-update: no full-access key, so the scripted operator does not start: set "
            "full_access_key in " +
                tool.config().string() +
                " (private to its owner: chmod 600) or BATTERY_DFI_FULL_ACCESS_KEY\n");
  EXPECT_FALSE(std::filesystem::exists(busLog)) << "the gauge was reached";
}

TEST_F(Tool, WritesTheRunAsAReport) {
  const auto report = tool.folder() / "report.json";
  tool.writeState(R"({"faults": {"erase_failures": 3}})");
  const auto result = tool.run({"--wait-current", "30", "--report", report.string()});
  ASSERT_EQ(result.status, 1);
  std::ifstream in(report);
  const auto json = nlohmann::json::parse(in);
  EXPECT_EQ(json["outcome"], "failure");
  EXPECT_EQ(json["exit_status"], 1);
  EXPECT_EQ(json["boxes"], nlohmann::json::parse(R"([
    {"caption": "ERROR", "text": "Flash could not be erased. Data Flash Image programming is aborted."},
    {"caption": "ERROR", "text": " Download FAIL! "},
    {"caption": "Error", "text": "DFI Downdload failed!\r\nPlease download again!"}])"));
  EXPECT_EQ(json["update"]["last_progress"], 18);
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  EXPECT_TRUE(std::regex_match(json["started"].get<std::string>(), iso));
  EXPECT_TRUE(std::regex_match(json["ended"].get<std::string>(), iso));
  EXPECT_GE(json["timings"]["run_seconds"].get<double>(), 0.0);
  EXPECT_GT(json["timings"]["clock_seconds"].get<double>(), 20.0);
  EXPECT_TRUE(json["update"]["data_flash"]["equals"].is_null());
}

// The carriage return goes back to the start of the line and ESC [K clears it, so each progress
// text replaces the one before. The raw output is searched, because the control characters are
// what is being tested. A newline must follow the last progress, or the box would land on the same
// line.
TEST_F(Tool, OnATerminalProgressIsOneRedrawnLine) {
  tool.terminal = true;
  tool.writeState(R"({"current_mA": 30})");
  const auto result = tool.run({});
  ASSERT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("\r\x1b[Kprogress: 8/50\r\x1b[Kprogress: 18/50"), std::string::npos);
  EXPECT_NE(result.out.find("\r\x1b[Kprogress: 49/50\nbox: [INFO] Battery DFI update success !\n"),
            std::string::npos);
}

// Why an adapter can't be used is told apart on the kernel's seam; here, that it stops the run.
TEST_F(Tool, AnAdapterThatCannotBeUsedStopsTheRunBeforeTheDialog) {
  const std::string adapter = "/dev/i2c-250";
  // The expected error needs a path that doesn't exist. GTEST_SKIP leaves the test here on a
  // machine that has this adapter.
  if (std::filesystem::exists(adapter)) GTEST_SKIP() << adapter << " exists here";
  const auto result =
      tool.runExactly({"--operator", "auto", "--bus", adapter, "--root", tool.root().string(), "--config",
                       tool.config().string(), "--trace", tool.tracePath().string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
  EXPECT_TRUE(result.err.starts_with("battery-dfi-update: " + adapter +
                                     ": cannot open the I2C adapter: No such file or directory; "))
      << result.err;
  // Which hint follows depends on the machine running the test, so either the list of adapters or
  // the note that there are none is accepted.
  EXPECT_TRUE(result.err.find("adapters present: ") != std::string::npos ||
              result.err.find("no I2C adapter is present in /dev") != std::string::npos)
      << result.err;
  // A trace path was given, yet the file must not exist: the run ended before opening it.
  EXPECT_FALSE(std::filesystem::exists(tool.tracePath()));
}

TEST_F(Tool, CreatesTheFoldersOfTheDefaultStateFile) {
  // No --sim-state is passed below, so the tool has to derive the path from this variable. The
  // xdg-state folder doesn't exist yet and must be created along with the one inside it.
  tool.variables["XDG_STATE_HOME"] = (tool.folder() / "xdg-state").string();
  const auto result = tool.runExactly({"--bus", "sim", "--operator", "auto", "--clock", "virtual", "--root",
                                       tool.root().string(), "--config", tool.config().string(), "--trace",
                                       tool.tracePath().string()});
  // Without --wait-current the update itself fails, but the state file has to be there all the
  // same.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::filesystem::exists(tool.folder() / "xdg-state" / "battery-dfi-update" / "sim-gauge.json"));
}

TEST_F(Tool, HelpDocumentsEveryOptionAndTheExitStatuses) {
  const auto result = tool.runExactly({"--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* text : {"--root DIR",
                           "--bus sim|/dev/i2c-N",
                           "--sim-state FILE",
                           "--clock real|virtual",
                           "--operator person|auto",
                           "--wait-current SECONDS",
                           "--trace FILE",
                           "--bus-log FILE",
                           "--config FILE",
                           "--report FILE|-",
                           "--syslog-socket FILE",
                           "--i2c-force",
                           "--fullscreen",
                           "The bus is always given: --bus /dev/i2c-N",
                           "-v,--verbose",
                           "--check",
                           "-h,--help",
                           "-V,--version",
                           "Exit status (the first that applies wins):",
                           "  0  ",
                           "  1  ",
                           "  2  ",
                           "  128+N  ",
                           "  3  ",
                           "full_access_key",
                           "BATTERY_DFI_FULL_ACCESS_KEY",
                           "/etc/battery-dfi-update.conf",
                           "SIGUSR1",
                           "Switches take true/false,\n  yes/no, on/off or 1/0"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
  // A line that ends in a backslash reads as a continuation, not as the device's root.
  EXPECT_EQ(result.out.find("\\\n"), std::string::npos) << result.out;
  const auto version = tool.runExactly({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("battery-dfi-update ")) << version.out;
}

// As a terminal shows it: within 80 columns, the options under their headings, in the person's words.
TEST_F(Tool, HelpFitsATerminalGroupedAndInAPersonsWords) {
  const auto help = tool.runExactly({"--help"}).out;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  std::size_t last = 0;
  for (const char* heading : {"General:", "Choosing the gauge:", "The device folder and the settings:",
                              "The operator:", "Outputs:", "The journal:", "Settings:", "Exit status"}) {
    const auto at = help.find(std::string("\n") + heading);
    EXPECT_NE(at, std::string::npos) << heading;
    EXPECT_GT(at, last) << heading << " out of order";
    last = at == std::string::npos ? last : at;
  }
  for (const char* inner : {"12500", "WM_", "dry run"})
    EXPECT_EQ(help.find(inner), std::string::npos) << inner;
}

// A dry run writes nothing: that is --check. An update of the emulated gauge is called what it is,
// in every text a person reads about the tool.
TEST(Words, ADryRunIsOnlyWhatWritesNothing) {
  for (const char* file : {"README.md", "docs/battery-dfi-update.1.in", "cmake/packaging.cmake"}) {
    std::ifstream in(std::string(BDU_SOURCE_DIR) + "/" + file);
    std::string text(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(text.empty()) << file;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(text.find("dry run"), std::string::npos) << file;
  }
}

}  // namespace
