// --check: a read-only look at the gauge and the device folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/immutable.h"
#include "tests/support/scripted_run.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so a missing report shows up
// only when reportJson() throws on parsing it.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The newlines are dropped and a final one adds no empty entry, but blank lines between others
// stay: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// What sha256sum says of the sample FW130 image.
constexpr const char* kSample130Sha256 = "caba2ec9898d1cddd9849909bb0f07d82be786271d78ac28c436f1e188dc7d2d";

class Check : public ::testing::Test {
 protected:
  // No operator named: a person's default, which needs no display for a check.
  test::ScriptedRun::Result check(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"--check",
                                       "--bus",
                                       "sim",
                                       "--root",
                                       tool.root().string(),
                                       "--config",
                                       tool.config().string(),
                                       "--sim-state",
                                       tool.statePath().string(),
                                       "--bus-log",
                                       busLog.string(),
                                       "--report",
                                       report.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return tool.runExactly(arguments);
  }
  // The file is read again on each call, so the answer belongs to the latest check(). It throws
  // when the report is absent or not JSON.
  nlohmann::json reportJson() const { return nlohmann::json::parse(contents(report)); }

  // `tool` must stay declared before the two paths: members are initialised in this order, and
  // both paths are built from its folder().
  test::ScriptedRun tool{test::kAsShipped};
  std::filesystem::path busLog = tool.folder() / "bus.log";
  std::filesystem::path report = tool.folder() / "report.json";
};

TEST_F(Check, AHealthyGaugeCouldStartAndIsOnlyRead) {
  tool.writeState(R"({"current_mA": 30})");
  const std::string stateBefore = contents(tool.statePath());
  const auto result = check();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  const auto image = (tool.root() / "DFI" / "QOV_R5_FW130_MP.dfi").string();
  EXPECT_EQ(lines(result.out),
            (std::vector<std::string>{
                "the gauge is emulated (--bus sim): no real battery is touched",
                "current: 30 mA",
                "firmware version: 0x3001, image \\DFI\\QOV_R5_FW130_MP.dfi (" + image + "): present",
                "image sha256: " + std::string(kSample130Sha256) + ", as \\DFI\\SHA256SUMS lists it",
                "impedance track: not running",
                "full-access key: set",
                "check: an update can start now",
            }));
  // The current, the version and the control status: no key, no ROM mode, no Impedance Track enable.
  const auto transfers = lines(contents(busLog));
  ASSERT_EQ(transfers.size(), 5u) << contents(busLog);
  EXPECT_TRUE(transfers[0].starts_with("w1@0x55 0x14 r2 -> ")) << transfers[0];
  EXPECT_EQ(transfers[1], "w3@0x55 0x00 0x02 0x00");
  EXPECT_EQ(transfers[2], "w1@0x55 0x00 r2 -> 0x30 0x01");
  EXPECT_EQ(transfers[3], "w3@0x55 0x00 0x00 0x00");
  EXPECT_TRUE(transfers[4].starts_with("w1@0x55 0x00 r2 -> ")) << transfers[4];
  EXPECT_EQ(contents(tool.statePath()), stateBefore);
  for (const char* marker : {"OK_DFI_Download.txt", "NG_DFI_Download.txt"})
    EXPECT_FALSE(std::filesystem::exists(tool.root() / "DFI" / marker)) << marker;
  const auto json = reportJson();
  EXPECT_EQ(json["schema"], 1);
  EXPECT_EQ(json["event"], "check");
  EXPECT_EQ(json["outcome"], "success");
  EXPECT_EQ(json["exit_status"], 0);
  EXPECT_EQ(json["firmware"], "0x3001");
  EXPECT_EQ(json["image"]["path"], image);
  EXPECT_EQ(json["image"]["sha256"], kSample130Sha256);
  EXPECT_EQ(json["check"]["current_mA"], 30);
  EXPECT_EQ(json["check"]["image_listed"], true);
  EXPECT_EQ(json["check"]["full_access_key_set"], true);
  EXPECT_EQ(json["check"]["reasons"], nlohmann::json::array());
}

// Where one thing stops it, the update then says the same of it as its cause.
constexpr const char* kSameAsTheCheck = "as the check says it";
TEST_F(Check, SaysWhyNoUpdateCouldStart) {
  struct Case {
    const char* name;
    std::string state;
    std::function<void()> prepare;
    std::vector<std::string> reasons;
    std::optional<std::string> updateCause = std::nullopt;
  };
  const auto image = (tool.root() / "DFI" / "QOV_R5_FW127_DV3.dfi").string();
  const std::vector<Case> cases = {
      {"a high current",
       R"({"current_mA": 480})",
       [] {},
       {"the charging current is 480 mA, not 0 to 59 mA"},
       "the charging current was 480 mA, not 0 to 59 mA"},
      {"the image missing",
       R"({"current_mA": 30, "firmware_version": "0x2701"})",
       [&] { std::filesystem::remove(image); },
       {"the image \\DFI\\QOV_R5_FW127_DV3.dfi (" + image + ") is missing"},
       kSameAsTheCheck},
      // Without SHA256SUMS, which a short image fails first, as an update finds it.
      {"the image short",
       R"({"current_mA": 30, "firmware_version": "0x2701"})",
       [&] {
         std::filesystem::resize_file(image, 1000);
         std::filesystem::remove(tool.root() / "DFI" / "SHA256SUMS");
       },
       {"the image \\DFI\\QOV_R5_FW127_DV3.dfi (" + image + ") holds 1000 bytes, fewer than 1024"},
       "the image \\DFI\\QOV_R5_FW127_DV3.dfi (" + image + ") holds fewer than 1024 bytes"},
      {"the image with one byte changed",
       R"({"current_mA": 30, "firmware_version": "0x2701"})",
       [&] {
         std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(100);
         file.put('\x5a');
       },
       {"the image \\DFI\\QOV_R5_FW127_DV3.dfi (" + image + ") does not match \\DFI\\SHA256SUMS"},
       kSameAsTheCheck},
      {"the device folder missing",
       R"({"current_mA": 30})",
       [&] { std::filesystem::remove_all(tool.root() / "DFI"); },
       {"the device folder \\DFI\\ (" + (tool.root() / "DFI").string() + ") is missing"}},
      {"no key", R"({"current_mA": 30})", [&] { tool.writeSettings(""); }, {"no full-access key is set"}},
      {"an unknown firmware",
       R"({"current_mA": 30, "firmware_version": "0x0101"})",
       [] {},
       {"the gauge reported firmware version 0x0101, which is neither 0x2701 nor 0x3001"},
       kSameAsTheCheck},
      {"no gauge",
       R"({"faults": {"driver_absent": true}})",
       [] {},
       {"the gauge did not answer the charging-current reading",
        "the gauge did not answer the firmware version query"}},
  };
  for (const Case& c : cases) {
    tool.writeSettings("full_access_key = 0x1234 0x5678\n");
    std::filesystem::remove_all(tool.root() / "DFI");
    std::filesystem::copy(std::filesystem::path(BDU_SOURCE_DIR) / "examples" / "DFI", tool.root() / "DFI");
    tool.writeState(c.state);
    c.prepare();
    const auto result = check();
    EXPECT_EQ(result.status, 1) << c.name;
    std::vector<std::string> said;
    for (const auto& line : lines(result.out)) {
      if (line.starts_with("check: ")) said.push_back(line);
    }
    std::vector<std::string> expected;
    for (const auto& reason : c.reasons) expected.push_back("check: no update can start: " + reason);
    EXPECT_EQ(said, expected) << c.name << "\n" << result.out;
    EXPECT_EQ(reportJson()["check"]["reasons"], nlohmann::json(c.reasons)) << c.name;
    EXPECT_EQ(reportJson()["exit_status"], 1) << c.name;
    if (!c.updateCause) continue;
    const std::string cause = *c.updateCause == kSameAsTheCheck ? c.reasons.front() : *c.updateCause;
    tool.writeState(c.state);
    const auto updated = tool.runExactly(tool.arguments());
    EXPECT_NE(updated.out.find("result: the update failed: " + cause + ";"), std::string::npos)
        << c.name << "\n"
        << updated.out;
  }
}

// What an update must write (the markers in \DFI\, its record in \DFI\Interrupted\) is judged
// without writing; whatever would stop the update stops the check.
TEST_F(Check, AFolderTheUpdateCouldNotWriteIsNoStart) {
  const std::string folder = (tool.root() / "DFI").string();
  const std::string journal = folder + "/Interrupted";
  const std::string denied = std::strerror(EPERM);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<test::Immutable>()> prepare;
    std::vector<std::string> reasons;
  };
  const std::vector<Case> cases = {
      {"the device folder",
       [&] { return std::make_unique<test::Immutable>(folder); },
       {"the device folder " + folder + " is not writable for the markers: " + denied,
        "the journal folder " + journal + " is missing and cannot be made"}},
      {"the journal folder",
       [&] {
         std::filesystem::create_directory(journal);
         return std::make_unique<test::Immutable>(journal);
       },
       {"the journal folder " + journal + " is not writable: " + denied}},
      {"a file in the journal folder's place",
       [&] {
         std::ofstream(journal).put('x');
         return nullptr;
       },
       {"the journal folder " + journal + " is not a folder but a file"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::copy(std::filesystem::path(BDU_SOURCE_DIR) / "examples" / "DFI", folder);
    tool.writeState(R"({"current_mA": 30})");
    auto stuck = c.prepare();
    if (stuck && !stuck->set()) GTEST_SKIP() << stuck->refusal();
    const auto looked = check();
    EXPECT_EQ(looked.status, 1) << c.name << "\n" << looked.out;
    EXPECT_EQ(reportJson()["check"]["reasons"], nlohmann::json(c.reasons)) << c.name;
    EXPECT_EQ(looked.out.find("an update can start"), std::string::npos) << c.name << "\n" << looked.out;
    const auto updated = tool.run({});
    EXPECT_EQ(updated.status, 1) << c.name << "\n" << updated.out;
    EXPECT_EQ(updated.out.find("success"), std::string::npos) << c.name << "\n" << updated.out;
  }
}

}  // namespace
