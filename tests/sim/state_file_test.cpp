#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"
#include "tests/sim/sim_rig.h"

namespace {

using drivers::sim::SimState;
using test::SimRig;

// A default-constructed directory_iterator is the end marker, so the distance is the number of
// entries, hidden ones included.
std::size_t filesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

SimState stateIn(const std::filesystem::path& file) {
  const auto read = drivers::sim::readStateFile(file);
  EXPECT_TRUE(read) << read.error().line;
  return read ? read->state : SimState{};
}

TEST(SimStateFile, MissingFileIsCreatedForAHealthyGauge) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  const auto file = nlohmann::json::parse(test::readText(rig.stateFile));
  EXPECT_EQ(file["firmware_version"], "0x3001");
  EXPECT_EQ(file["full_access_key"], nlohmann::json::parse(R"(["0x1234", "0x5678"])"));
  EXPECT_EQ(file["current_mA"], nlohmann::json::parse("[[0, 480], [20000, 45]]"));
  EXPECT_EQ(file["it_enable_delay_ms"], 500);
  EXPECT_EQ(file["rom_mode"], false);
  EXPECT_EQ(file["it_enabled"], false);
  EXPECT_EQ(file["data_flash"], std::string(2048, 'f'));
  EXPECT_EQ(file["faults"], nlohmann::json::parse(R"({"driver_absent": false, "refuse_requests": false,
      "erase_failures": 0, "refuse_rows": [], "fail_requests": [], "fail_from_request": null,
      "abort_at_request": null, "unplug_at_request": null, "unacknowledged_requests": []})"));
  // It holds the gauge's key: its owner alone may read it.
  struct stat info {};
  ASSERT_EQ(::stat(rig.stateFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SimStateFile, EveryFieldSurvivesAWriteAndARead) {
  SimState state;
  state.firmwareVersion = 0x2701;
  state.fullAccessKey = {0xFFFF, 0x0001};
  state.current = std::vector<drivers::sim::CurrentPoint>{{0, -120.5}, {1500, 30}, {1500, 60}};
  state.itEnableDelayMs.reset();
  state.romMode = true;
  state.itEnabled = true;
  for (std::size_t i = 0; i < state.dataFlash.size(); ++i) state.dataFlash[i] = static_cast<std::uint8_t>(i);
  state.faults = {{true, true, {7, 9}, 40, 41, {12}, 43}, 3, {0, 31}};

  const auto read = drivers::sim::parseStateFile(drivers::sim::stateFileText(state), "state.json");
  ASSERT_TRUE(read) << read.error().line;
  EXPECT_EQ(*read, state);

  state.current = -7.0;
  const auto fixed = drivers::sim::parseStateFile(drivers::sim::stateFileText(state), "state.json");
  ASSERT_TRUE(fixed) << fixed.error().line;
  EXPECT_EQ(*fixed, state);
}

TEST(SimStateFile, GaugeWritesItsOwnStateBackAndKeepsTheRest) {
  const std::string settings =
      R"({"firmware_version": "0x2701", "current_mA": 12, "faults": {"fail_requests": [1000]}})";
  SimRig rig(settings);
  ASSERT_TRUE(rig.gauge) << rig.error;
  EXPECT_EQ(test::readText(rig.stateFile), settings) << "loading rewrote the file";
  const auto image = test::sampleImage();

  SimState expected = *drivers::sim::parseStateFile(settings, "settings");
  rig.enterRom();
  expected.romMode = true;
  EXPECT_EQ(stateIn(rig.stateFile), expected);
  rig.erase();
  rig.writeRow(1, &image[32]);
  std::copy(image.begin() + 32, image.begin() + 64, expected.dataFlash.begin() + 32);
  EXPECT_EQ(stateIn(rig.stateFile), expected);
  rig.exitRom();
  expected.romMode = false;
  EXPECT_EQ(stateIn(rig.stateFile), expected);
  rig.send(SUBCMD_IT_ENABLE);
  rig.host.clock.pause(host::Milliseconds(500));
  rig.send(SUBCMD_CONTROL_STATUS);
  expected.itEnabled = true;
  EXPECT_EQ(stateIn(rig.stateFile), expected);
  // The JSON and the gauge's live file beside it.
  EXPECT_EQ(filesIn(rig.stateFolder.path()), 2u) << "a temporary file was left behind";

  // The next run starts where this one ended.
  const auto next = drivers::sim::SimGauge::load(rig.stateFile, rig.host.clock);
  ASSERT_TRUE(next) << next.error().line;
  EXPECT_EQ((*next)->dataFlash(), expected.dataFlash);
  EXPECT_TRUE((*next)->itRunning());
  EXPECT_EQ((*next)->firmwareVersion(), 0x2701);
}

// Changes go into the live file as they happen; the JSON takes them when the gauge is done with
// the run. A JSON written since the live file was bound (by hand) is the state, whatever the
// live file holds.
TEST(SimStateFile, TheJsonTakesTheRunAtItsEndAndAHandWrittenOneWins) {
  const std::string settings = R"({"current_mA": 12})";
  SimRig rig(settings);
  ASSERT_TRUE(rig.gauge) << rig.error;
  const auto image = test::sampleImage();
  rig.enterRom();
  rig.erase();
  rig.writeRow(1, &image[32]);
  EXPECT_EQ(test::readText(rig.stateFile), settings) << "a change rewrote the JSON";
  EXPECT_TRUE(stateIn(rig.stateFile).romMode);

  auto expected = stateIn(rig.stateFile);
  rig.driver.reset();
  rig.gauge.reset();
  const auto parsed = drivers::sim::parseStateFile(test::readText(rig.stateFile), "state.json");
  ASSERT_TRUE(parsed) << parsed.error().line;
  EXPECT_EQ(*parsed, expected);

  test::writeText(rig.stateFile, R"({"current_mA": 12, "rom_mode": false, "data_flash": ")" +
                                     std::string(2 * DATA_FLASH_SIZE, '0') + R"("})");
  const auto next = drivers::sim::SimGauge::load(rig.stateFile, rig.host.clock);
  ASSERT_TRUE(next) << next.error().line;
  EXPECT_FALSE((*next)->romMode());
  EXPECT_EQ((*next)->dataFlash()[32], 0x00);
  EXPECT_FALSE(stateIn(rig.stateFile).romMode);
}

// A run killed outright (SIGKILL: no end, no save) leaves its changes in the live file; the next
// load takes them into the JSON. A JSON edited after such a run is refused, naming both files:
// neither the edit nor the gauge may be lost silently.
TEST(SimStateFile, AKilledRunsChangesAreKeptAndAJsonEditedSinceIsRefused) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "the JSON edited since" : "the JSON as the killed run found it");
    SimRig rig(R"({"current_mA": 12})");
    ASSERT_TRUE(rig.gauge) << rig.error;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rig.enterRom();
      rig.erase();
      ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // This process's gauge changed nothing: letting it go saves nothing.
    rig.driver.reset();
    rig.gauge.reset();
    EXPECT_FALSE(nlohmann::json::parse(test::readText(rig.stateFile)).contains("rom_mode"))
        << "the killed run wrote the JSON";
    if (edited) test::writeText(rig.stateFile, R"({"current_mA": 12, "firmware_version": "0x2701"})");

    const auto next = drivers::sim::SimGauge::load(rig.stateFile, rig.host.clock);
    if (edited) {
      ASSERT_FALSE(next);
      const std::string& error = next.error().line;
      EXPECT_NE(error.find(rig.stateFile.string() + ": "), std::string::npos) << error;
      EXPECT_NE(error.find(rig.stateFile.string() + ".live"), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(next) << next.error().line;
    EXPECT_TRUE((*next)->romMode());
    EXPECT_EQ((*next)->dataFlash()[0], 0xFF);
    const auto json = nlohmann::json::parse(test::readText(rig.stateFile));
    EXPECT_EQ(json["rom_mode"], true) << "the JSON does not tell the truth";
    EXPECT_EQ(json["data_flash"], std::string(2 * DATA_FLASH_SIZE, 'f'));
  }
}

// A write-back killed midway leaves a temporary file of the gauge's key beside the state file: the
// next start removes those of its own naming.
TEST(SimStateFile, TemporaryFilesLeftByAKillAreRemovedAtStart) {
  test::TempDir folder;
  const auto state = folder.path() / "gauge.json";
  test::writeText(state, "{}");
  test::writeText(folder.path() / ".gauge.json.Ab3xYz", "{\"full_access_key\": [\"0x1234\", \"0x5678\"]}");
  test::writeText(folder.path() / ".gauge.json.notes", "mine");
  host::VirtualClock clock;
  const auto gauge = drivers::sim::SimGauge::load(state, clock);
  ASSERT_TRUE(gauge) << gauge.error().line;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / ".gauge.json.Ab3xYz"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / ".gauge.json.notes"));
}

struct BadFile {
  std::string text;
  std::string message;  // after "FILE: "
};

TEST(SimStateFile, BadFilesAreRefusedWithOneLineAndLeftAsTheyWere) {
  // Field errors give the field's path, with list indexes from 0. Syntax errors give line and
  // column from 1: in the first case the text ends after 16 characters, so column 17 is reported.
  // The character position in data_flash counts from 0, so 2047 is the last of 2048. Numbers are
  // refused where hex strings are due, even 12289, which is 0x3001. Unknown names are quoted and
  // escaped when they hold control characters, and cut after 64 characters when too long.
  const std::vector<BadFile> cases = {
      {R"({"rom_mode": tru)", "not valid JSON (line 1, column 17)"},
      {"{\n  \"rom_mode\": false,\n}", "not valid JSON (line 3, column 1)"},
      {"", "not valid JSON (line 1, column 1)"},
      {"[]", "(top level): expected an object"},
      {R"({"rom_mode": "no"})", "rom_mode: expected true or false"},
      {R"({"it_enabled": 1})", "it_enabled: expected true or false"},
      {R"({"firmware_version": 12289})", "firmware_version: expected a hex string such as \"0x1234\""},
      {R"({"firmware_version": "0x30g1"})", "firmware_version: expected a hex string such as \"0x1234\""},
      {R"({"full_access_key": ["0x1234", "0x10000"]})", "full_access_key[1]: outside 16 bits"},
      {R"({"full_access_key": ["0x1234"]})",
       "full_access_key: expected two hex words such as [\"0x1234\", \"0x5678\"]"},
      {R"({"full_access_key": [4660, "0x5678"]})",
       "full_access_key[0]: expected a hex string such as \"0x1234\""},
      {R"({"data_flash": "ffff"})", "data_flash: expected 2048 hex digits, found 4 characters"},
      {R"({"data_flash": ")" + std::string(2047, 'f') + "x\"}",
       "data_flash: not a hex digit at character 2047"},
      {R"({"data_flash": 0})", "data_flash: expected a string of 2048 hex digits"},
      {R"({"current_mA": "45"})",
       "current_mA: expected a number of mA or a profile [[ms, mA], ...] of one point or more"},
      {R"({"current_mA": 40000})", "current_mA: expected a number of mA from -32768 to 32767"},
      {R"({"current_mA": [[0, 480], [100]]})", "current_mA[1]: expected a point [ms, mA]"},
      {R"({"current_mA": [[0, 480], [100, "x"]]})",
       "current_mA[1]: expected a number of mA from -32768 to 32767"},
      {R"({"current_mA": [[100, 480], [50, 45]]})", "current_mA[1]: times must not go backwards"},
      {R"({"current_mA": [[-1, 480]]})", "current_mA[0]: expected a time of 0 ms or more"},
      {R"({"it_enable_delay_ms": 1.5})", "it_enable_delay_ms: expected null (never) or a whole number of ms"},
      {R"({"it_enable_delay_ms": -1})", "it_enable_delay_ms: expected null (never) or a whole number of ms"},
      {R"({"rom_mod": true})", "rom_mod: unknown field"},
      {R"({"faults": []})", "faults: expected an object"},
      {R"({"faults": {"driver_abent": true}})", "faults.driver_abent: unknown field"},
      {R"({"rom\nmode\u001b[2J": true})", R"("rom\nmode\u001b[2J": unknown field)"},
      {"{\"" + std::string(100, 'x') + "\": 1}", std::string(64, 'x') + "...: unknown field"},
      {R"({"faults": {"refuse_requests": null}})", "faults.refuse_requests: expected true or false"},
      {R"({"faults": {"erase_failures": -1}})",
       "faults.erase_failures: expected a whole number from 0 to 4294967295"},
      {R"({"faults": {"refuse_rows": [32]}})", "faults.refuse_rows[0]: expected a whole number from 0 to 31"},
      {R"({"faults": {"refuse_rows": 3}})", "faults.refuse_rows: expected a list of row numbers"},
      {R"({"faults": {"fail_requests": [3, 0]}})",
       "faults.fail_requests[1]: expected a request number of 1 or more"},
      {R"({"faults": {"fail_from_request": 0}})",
       "faults.fail_from_request: expected null or a request number of 1 or more"},
      {R"({"faults": {"abort_at_request": "5"}})",
       "faults.abort_at_request: expected null or a request number of 1 or more"},
  };
  for (const auto& c : cases) {
    SimRig rig(c.text);
    EXPECT_FALSE(rig.gauge) << c.text;
    EXPECT_EQ(rig.error, rig.stateFile.string() + ": " + c.message) << c.text;
    EXPECT_EQ(test::readText(rig.stateFile), c.text) << "the file was changed";
    // The one entry is the JSON itself: a refused load must not leave a live file.
    EXPECT_EQ(filesIn(rig.stateFolder.path()), 1u);
  }
}

TEST(SimStateFile, UnreadablePathsAreRefused) {
  test::TempDir folder;
  host::VirtualClock clock;
  const auto folderAsState = drivers::sim::SimGauge::load(folder.path(), clock);
  ASSERT_FALSE(folderAsState);
  EXPECT_EQ(folderAsState.error().line, folder.path().string() + ": not a regular file");
  const auto inMissingFolder = drivers::sim::SimGauge::load(folder.path() / "missing" / "gauge.json", clock);
  ASSERT_FALSE(inMissingFolder);
  EXPECT_NE(inMissingFolder.error().line.find("missing/gauge.json: cannot"), std::string::npos)
      << inMissingFolder.error().line;
  // A link whose gauge has gone is refused and kept, not replaced by a new gauge.
  const auto dangling = folder.path() / "linked.json";
  std::filesystem::create_symlink(folder.path() / "gone.json", dangling);
  const auto throughDangling = drivers::sim::SimGauge::load(dangling, clock);
  ASSERT_FALSE(throughDangling);
  EXPECT_EQ(
      throughDangling.error().line,
      dangling.string() + ": a link to " + (folder.path() / "gone.json").string() + ", which does not exist");
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "gone.json"));
}

}  // namespace
