// The gauge has the last word: a battery programmed without its own version answer (a resume from
// a record, a firmware the operator named) is asked its firmware once out of ROM mode, and only
// the version of the image written lets the run succeed; the operator's word never overrides
// records that all name another firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "tests/reliability/journal_runs.h"

namespace {

using test::ScriptedRun;
using namespace test::journal_runs;

constexpr const char* kExit = "w2@0x0b 0x65 0x00";
constexpr const char* kVersionQuery = "w3@0x55 0x00 0x02 0x00";

// Whether the firmware version was asked at the normal address after the ROM-mode exit, answered
// or not.
bool askedAfterTheExit(const std::vector<std::string>& log) {
  const auto is = [](const char* transfer) {
    return [transfer](const std::string& line) { return line.rfind(transfer, 0) == 0; };
  };
  const auto exit = std::find_if(log.begin(), log.end(), is(kExit));
  return exit != log.end() && std::find_if(exit, log.end(), is(kVersionQuery)) != log.end();
}

// The request number of that question in a resume of a battery cut off in ROM mode.
std::uint64_t proofOfAResume() {
  static const std::uint64_t request = [] {
    ScriptedRun battery({.base = test::fastScratchBase()});
    cutInRomMode(battery);
    battery.runExactly(battery.arguments());
    return requestOf(battery.busLog(), kVersionQuery);
  }();
  return request;
}

// A battery of `version` in ROM mode, as one brought from another station arrives.
void inRomModeFromElsewhere(ScriptedRun& battery, std::uint32_t version) {
  battery.state->firmwareVersion = version;
  battery.state->romMode = true;
  battery.writeState();
}

std::vector<std::string> named(std::vector<std::string> arguments, const char* firmware) {
  arguments.insert(arguments.end(), {"--rom-mode-firmware", firmware});
  return arguments;
}

TEST(FirmwareProof, ABatteryThatAnswersAnotherFirmwareIsNeverASuccess) {
  struct Case {
    const char* name;
    // Puts the battery in ROM mode, at the station's device folder; returns the run's arguments.
    std::function<std::vector<std::string>(ScriptedRun& station, ScriptedRun& battery)> arrive;
    const char* box;
    std::size_t recordsLeft;
  };
  const std::vector<Case> cases = {
      {"a misread label: a 0x2701 battery in ROM mode named 0x3001",
       [](ScriptedRun& station, ScriptedRun& battery) {
         inRomModeFromElsewhere(battery, 0x2701);
         return named(onRootOf(station, battery), "0x3001");
       },
       " Gauge runs other FW, download again ", 0},
      {"a 0x2701 battery from another station, a 0x3001 record standing here",
       [](ScriptedRun& station, ScriptedRun& battery) {
         cutInRomMode(station);
         inRomModeFromElsewhere(battery, 0x2701);
         return onRootOf(station, battery);
       },
       " Gauge runs other FW, download again ", 1},
      {"the gauge silent once out of ROM mode",
       [](ScriptedRun& station, ScriptedRun& battery) {
         cutInRomMode(battery, station);
         clearFaults(battery);
         auto json = nlohmann::json::parse(test::readText(battery.statePath()));
         // Once out of ROM mode, nothing is answered.
         json["faults"]["fail_from_request"] = proofOfAResume();
         std::ofstream(battery.statePath(), std::ios::trunc) << json.dump(2);
         return onRootOf(station, battery);
       },
       " Gauge did not answer its FW after DFI ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun station({.base = test::fastScratchBase()});
    ScriptedRun battery({.base = test::fastScratchBase()});
    const auto arguments = c.arrive(station, battery);
    const auto result = battery.runExactly(arguments);
    EXPECT_EQ(result.status, 1) << result.out;
    const auto report = battery.report();
    EXPECT_EQ(report["outcome"], "failure");
    EXPECT_NE(report["cause"].get<std::string>().find("once out of ROM mode"), std::string::npos)
        << report["cause"];
    EXPECT_EQ(report["boxes"].back()["text"], c.box);
    EXPECT_TRUE(askedAfterTheExit(battery.busLog()));
    EXPECT_TRUE(station.markerExists(false));
    EXPECT_FALSE(station.markerExists(true));
    EXPECT_EQ(pendingRecords(station), c.recordsLeft);
    std::string error;
    const auto state = battery.stateAfter(error);
    ASSERT_TRUE(state) << error;
    EXPECT_FALSE(state->itEnabled) << "Impedance Track was enabled over another firmware's image";
  }
}

// What the operator does next finishes each battery with its own image.
TEST(FirmwareProof, TheNextRunsFinishEveryBatteryWithItsOwnImage) {
  ScriptedRun station({.base = test::fastScratchBase()});
  cutInRomMode(station);
  ScriptedRun foreign({.base = test::fastScratchBase()});
  inRomModeFromElsewhere(foreign, 0x2701);
  ASSERT_EQ(foreign.runExactly(onRootOf(station, foreign)).status, 1);
  // The foreign battery is in normal mode now: a normal run programs its own image.
  EXPECT_EQ(
      finishedBattery(foreign, foreign.runExactly(onRootOf(station, foreign)), test::image127(), &station),
      "");
  // The record it did not stand for still waits for its battery.
  ASSERT_EQ(pendingRecords(station), 1u);
  EXPECT_EQ(finishedBattery(station, station.runExactly(station.arguments())), "");
  EXPECT_EQ(pendingRecords(station), 0u);
}

TEST(FirmwareProof, TheOperatorsWordNeverOverridesTheJournal) {
  ScriptedRun station({.base = test::fastScratchBase()});
  station.state->firmwareVersion = 0x2701;
  cutInRomMode(station);
  // --check says it first, by the same rule.
  const auto check = station.runExactly(named(station.arguments({"--check"}), "0x3001"));
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("every record in \\DFI\\Interrupted\\ names firmware 0x2701"), std::string::npos)
      << check.out;
  const auto result = station.runExactly(named(station.arguments(), "0x3001"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(station.report()["boxes"][0]["text"], " Gauge is in ROM mode, journal names other FW ");
  EXPECT_NE(result.out.find("every record in \\DFI\\Interrupted\\ names firmware 0x2701"), std::string::npos)
      << result.out;
  // Nothing was sent after the version query.
  const auto log = station.busLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "w1@0x55 0x00 r2 -> fail");
  EXPECT_EQ(pendingRecords(station), 1u);
  EXPECT_EQ(finishedBattery(station, station.runExactly(station.arguments()), test::image127()), "");
  EXPECT_EQ(pendingRecords(station), 0u);
}

// A named battery whose answer shows the version written takes the oldest record of it: records
// of one version stand for interchangeable batteries.
TEST(FirmwareProof, ANamedBatteryTakesARecordOfItsFirmware) {
  ScriptedRun station({.base = test::fastScratchBase()});
  cutInRomMode(station);
  ScriptedRun older({.base = test::fastScratchBase()});
  older.state->firmwareVersion = 0x2701;
  cutInRomMode(older, station);
  ScriptedRun later({.base = test::fastScratchBase()});
  later.state->firmwareVersion = 0x2701;
  cutInRomMode(later, station);
  ASSERT_EQ(pendingRecords(station), 3u);
  auto checking = named(onRootOf(station, later), "0x2701");
  checking.push_back("--check");
  const auto check = later.runExactly(checking);
  EXPECT_NE(check.out.find(", taking the record \\DFI\\Interrupted\\"), std::string::npos) << check.out;
  // The records disagree: the operator names the battery in hand.
  EXPECT_EQ(finishedBattery(later, later.runExactly(named(onRootOf(station, later), "0x2701")),
                            test::image127(), &station),
            "");
  EXPECT_TRUE(askedAfterTheExit(later.busLog()));
  EXPECT_EQ(pendingRecords(station), 2u);
  EXPECT_EQ(finishedBattery(older, older.runExactly(named(onRootOf(station, older), "0x2701")),
                            test::image127(), &station),
            "");
  // Only the 0x3001 record is left: its battery resumes on its own.
  EXPECT_EQ(pendingRecords(station), 1u);
  EXPECT_EQ(finishedBattery(station, station.runExactly(station.arguments())), "");
  EXPECT_EQ(pendingRecords(station), 0u);
}

}  // namespace
