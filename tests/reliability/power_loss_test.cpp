#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>

#include "drivers/sim/sim_gauge.h"
#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"
#include "tests/reliability/journal_runs.h"
#include "tests/reliability/watchdog.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_run.h"
#include "tests/support/sha256_hex.h"

namespace {

using test::Image;
using test::ScriptedRun;
using namespace test::journal_runs;

std::uint64_t lastRequestOf(const std::vector<std::string>& log, const std::string& line) {
  const auto it = std::find(log.rbegin(), log.rend(), line);
  EXPECT_NE(it, log.rend()) << "no " << line << " in the healthy run";
  return static_cast<std::uint64_t>(log.rend() - it);
}

// The data flash the gauge held before the update: an earlier image.
const Image& earlierFlash() {
  static const Image flash = test::sampleImage(7);
  return flash;
}

Image erased() { return Image(1024, 0xFF); }

// The state file as a person reads it: the JSON alone, nothing folded in from beside it.
std::optional<drivers::sim::SimState> jsonState(const ScriptedRun& run) {
  const auto state = drivers::sim::parseStateFile(test::readText(run.statePath()), run.statePath());
  EXPECT_TRUE(state) << state.error().line;
  return state ? std::optional(*state) : std::nullopt;
}

Image rowsWritten(int rows) {
  Image flash = erased();
  const Image image = test::image130();
  std::copy_n(image.begin(), rows * 32, flash.begin());
  return flash;
}

struct PowerCut {
  const char* name;
  std::uint64_t (*request)(const std::vector<std::string>& log);
  bool romMode;
  Image flash;
  bool okMarker;
};

void PrintTo(const PowerCut& cut, std::ostream* out) { *out << cut.name; }

class PowerLoss : public ::testing::TestWithParam<PowerCut> {};

// The tool's process dies at the request, as on a power cut; the gauge keeps what it had.
TEST_P(PowerLoss, LeavesAWholeTruthfulStateAndTheNextRunFinishesTheBattery) {
  const PowerCut& cut = GetParam();
  const std::uint64_t abortAt = cut.request(healthyBusLog());
  ASSERT_GT(abortAt, 0u);

  ScriptedRun run({.base = test::fastScratchBase()});
  std::copy(earlierFlash().begin(), earlierFlash().end(), run.state->dataFlash.begin());
  run.state->faults.abortAtRequest = abortAt;
  run.writeState();
  int status = 0;
  {
    const test::Watchdog watchdog(cut.name, std::chrono::seconds(60));
    status = test::runChild(BDU_TOOL, run.arguments(), {"HOME=" + run.folder().string()},
                            run.folder() / "out.txt", run.folder() / "err.txt");
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kPowerCut) << "wait status " << status;

  // The JSON tells the truth: the gauge's modes and data flash at the cut.
  const auto state = jsonState(run);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->romMode, cut.romMode);
  EXPECT_EQ(Image(state->dataFlash.begin(), state->dataFlash.end()), cut.flash);
  for (const auto& entry : std::filesystem::directory_iterator(run.folder()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
  EXPECT_EQ(run.markerExists(true), cut.okMarker);
  EXPECT_FALSE(run.markerExists(false));

  // Power is back: the same gauge, no fault any more. One cut off in ROM mode is finished from its
  // journal record.
  EXPECT_EQ(pendingRecords(run), cut.romMode ? 1u : 0u);
  clearFaults(run);
  const auto again = run.runExactly(run.arguments());
  EXPECT_EQ(finishedBattery(run, again), "");
  EXPECT_EQ(run.trace().find(" Resume DFI download ") != std::string::npos, cut.romMode);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PowerLoss,
    ::testing::Values(
        PowerCut{"during_the_erase", [](const auto& log) { return requestOf(log, "w2@0x0b 0x65 0x01"); },
                 true, earlierFlash(), false},
        PowerCut{"after_the_erase", [](const auto& log) { return requestOf(log, "w2@0x0b 0x65 0x01") + 1; },
                 true, erased(), false},
        PowerCut{"at_row_5",
                 [](const auto& log) {
                   const auto start = requestOf(log, "w2@0x0b 0x01 0x05");
                   return start + 1;  // the row's block write
                 },
                 true, rowsWritten(5), false},
        PowerCut{"during_the_exit", [](const auto& log) { return lastRequestOf(log, "w2@0x0b 0x65 0x00"); },
                 true, rowsWritten(32), false},
        PowerCut{"during_the_confirmation",
                 [](const auto& log) { return requestOf(log, "w3@0x55 0x00 0x21 0x00"); }, false,
                 rowsWritten(32), true}),
    [](const auto& cutInfo) { return std::string(cutInfo.param.name); });

// A battery of the other firmware, cut off in ROM mode on `station`'s device folder, is finished
// there with its own image.
std::string otherFirmwareInterruptedAt(const ScriptedRun& station) {
  ScriptedRun other({.base = test::fastScratchBase()});
  other.state->firmwareVersion = 0x2701;
  cutInRomMode(other, station);
  if (::testing::Test::HasFatalFailure()) return "the cut failed";
  return finishedBattery(other, other.runExactly(onRootOf(station, other)), test::image127(), &station);
}

// A cut at the key's words leaves the battery in its normal mode and no record of it: the next run
// updates it normally, and a battery that arrives in ROM mode from elsewhere is not taken for it.
TEST(Journal, ACutBeforeTheSubcommandLeavesNoRecordBehind) {
  const std::uint64_t subcommand = requestOf(healthyBusLog(), "w3@0x55 0x00 0x00 0x0f");
  for (std::uint64_t request = subcommand - 2; request < subcommand; ++request) {
    SCOPED_TRACE("cut at request " + std::to_string(request));
    ScriptedRun run({.base = test::fastScratchBase()});
    cutAt(run, request, run.arguments());
    EXPECT_EQ(pendingRecords(run), 0u);
    EXPECT_EQ(finishedBattery(run, run.runExactly(run.arguments())), "");
    EXPECT_TRUE(std::filesystem::is_empty(run.dfi("Interrupted"))) << "a temporary record was left";

    ScriptedRun stranger({.base = test::fastScratchBase()});
    stranger.state->firmwareVersion = 0x2701;
    stranger.state->romMode = true;
    stranger.writeState();
    EXPECT_EQ(stranger.runExactly(onRootOf(run, stranger)).status, 1);
    EXPECT_EQ(stranger.report()["boxes"][0]["text"], " Gauge is in ROM mode, no DFI to resume ");
    std::string error;
    const auto left = stranger.stateAfter(error);
    ASSERT_TRUE(left) << error;
    EXPECT_TRUE(left->romMode);
    EXPECT_EQ(left->dataFlash, drivers::sim::SimState{}.dataFlash) << "something was programmed";

    EXPECT_EQ(otherFirmwareInterruptedAt(run), "");
  }
}

// The one moment no record can cover the other way: a cut after the record was put in place but
// before the subcommand left. The record then stands for a battery still in its normal mode; the
// next run updates that battery as usual, and the record waits for a battery of its own firmware.
TEST(Journal, ACutAtTheSubcommandLeavesARecordOfItsOwnFirmware) {
  const std::uint64_t subcommand = requestOf(healthyBusLog(), "w3@0x55 0x00 0x00 0x0f");
  ScriptedRun run({.base = test::fastScratchBase()});
  cutAt(run, subcommand, run.arguments());
  ASSERT_EQ(pendingRecords(run), 1u);
  EXPECT_EQ(finishedBattery(run, run.runExactly(run.arguments())), "");
  EXPECT_EQ(pendingRecords(run), 1u);
  // A battery of the other firmware, interrupted here in ROM mode, has a record of its own beside
  // it: the two disagree, and nothing is sent until the operator names its firmware.
  ScriptedRun other({.base = test::fastScratchBase()});
  other.state->firmwareVersion = 0x2701;
  cutInRomMode(other, run);
  EXPECT_EQ(other.runExactly(onRootOf(run, other)).status, 1);
  EXPECT_EQ(other.report()["boxes"][0]["text"], " Gauge is in ROM mode, DFI to resume unknown ");
  auto named = onRootOf(run, other);
  named.insert(named.end(), {"--rom-mode-firmware", "0x2701"});
  EXPECT_EQ(finishedBattery(other, other.runExactly(named), test::image127(), &run), "");
  // The operator's word made a record of its own, gone with the battery, which also took the
  // record of its firmware it was cut off under; the record of the battery never in ROM mode stays.
  EXPECT_EQ(pendingRecords(run), 1u);
}

// The gauge took the ROM-mode subcommand but its acknowledgement was lost: a cut in the erase that
// follows is still finished by the next run.
TEST(Journal, ALostAcknowledgementOfRomModeStillLeavesARecord) {
  const std::uint64_t subcommand = requestOf(healthyBusLog(), "w3@0x55 0x00 0x00 0x0f");
  ScriptedRun run({.base = test::fastScratchBase()});
  run.state->faults.unacknowledgedRequests = {subcommand};
  cutAt(run, subcommand + 2, run.arguments());
  EXPECT_EQ(pendingRecords(run), 1u);
  EXPECT_EQ(finishedBattery(run, run.runExactly(run.arguments())), "");
  EXPECT_EQ(pendingRecords(run), 0u);
}

// A resume that fails still leaves ROM mode, and its record goes with it: a battery interrupted
// here later is finished, not refused for records that disagree.
TEST(Resume, AFailedResumeRemovesItsRecordOnceItLeftRomMode) {
  struct Case {
    const char* name;
    std::function<void(drivers::sim::SimFaults&)> refuse;
  };
  const std::vector<Case> cases = {
      {"erase refused three times", [](drivers::sim::SimFaults& faults) { faults.eraseFailures = 3; }},
      {"row 7 refused", [](drivers::sim::SimFaults& faults) { faults.refuseRows = {7}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    cutInRomMode(run);
    std::string error;
    auto state = run.stateAfter(error);
    ASSERT_TRUE(state) << error;
    c.refuse(state->faults);
    const auto written = drivers::sim::writeStateFile(run.statePath(), *state);
    ASSERT_TRUE(written) << written.error().line;
    EXPECT_EQ(run.runExactly(run.arguments()).status, 1);
    EXPECT_NE(run.trace().find(" Resume DFI download "), std::string::npos);
    EXPECT_EQ(pendingRecords(run), 0u);
    const auto after = run.stateAfter(error);
    ASSERT_TRUE(after) << error;
    EXPECT_FALSE(after->romMode);

    EXPECT_EQ(otherFirmwareInterruptedAt(run), "");
  }
}

TEST(Resume, ABatterySetAsideInRomModeIsFinishedAfterAnotherWasUpdated) {
  ScriptedRun first({.base = test::fastScratchBase()});
  cutInRomMode(first);
  // A second, healthy battery on the same device folder.
  ScriptedRun second({.base = test::fastScratchBase()});
  second.writeState();
  EXPECT_EQ(second.runExactly(onRootOf(first, second)).status, 0);
  EXPECT_EQ(pendingRecords(first), 1u);

  const auto again = first.runExactly(first.arguments());
  EXPECT_EQ(finishedBattery(first, again), "");
  EXPECT_EQ(pendingRecords(first), 0u);
}

TEST(Resume, ACheckSaysAGaugeLeftInRomModeWillBeResumedOnlyWithItsRecord) {
  ScriptedRun run({.base = test::fastScratchBase()});
  cutInRomMode(run);
  auto arguments = run.arguments({"--check"});
  const auto resumes = run.runExactly(arguments);
  EXPECT_EQ(resumes.status, 0) << resumes.out << resumes.err;
  EXPECT_NE(resumes.out.find("rom mode: yes, the gauge answers only at its ROM-mode address 0x0b (0x16)\n"),
            std::string::npos)
      << resumes.out;
  EXPECT_NE(resumes.out.find("check: an update can start now; it will resume the interrupted one\n"),
            std::string::npos)
      << resumes.out;
  EXPECT_EQ(run.report()["check"]["resumes"], true);
  EXPECT_EQ(pendingRecords(run), 1u);
  // The record, and what a resume would do with it.
  const std::string record = "\\DFI\\Interrupted\\" + onlyRecord(run).filename().string();
  EXPECT_NE(resumes.out.find("pending record: " + record +
                             ", firmware 0x3001, image \\DFI\\QOV_R5_FW130_MP.dfi, made "),
            std::string::npos)
      << resumes.out;
  EXPECT_NE(resumes.out.find("resume: the battery of " + record +
                             " (firmware 0x3001), with \\DFI\\QOV_R5_FW130_MP.dfi\n"),
            std::string::npos)
      << resumes.out;
  EXPECT_EQ(run.report()["pending_records"][0]["firmware"], "0x3001");
  EXPECT_LT(run.report()["pending_records"][0]["age_seconds"], 60);

  std::filesystem::remove(onlyRecord(run));
  const auto stuck = run.runExactly(arguments);
  EXPECT_EQ(stuck.status, 1);
  EXPECT_NE(stuck.out.find("check: no update can start: the gauge is in ROM mode and no entry of "
                           "\\DFI\\Interrupted\\ stands for it"),
            std::string::npos)
      << stuck.out;
  std::string error;
  const auto state = run.stateAfter(error);
  ASSERT_TRUE(state) << error;
  EXPECT_TRUE(state->romMode) << "the check left ROM mode";
}

// Without a record that agrees, a gauge in ROM mode is left as it is: after its status read at 0x16,
// nothing more is sent until the confirmation finds no OK marker.
TEST(Resume, WithoutOneAgreeingRecordNothingIsSentInRomMode) {
  struct Case {
    const char* name;
    std::function<void(const ScriptedRun&)> spoil;
    const char* box;
  };
  const auto changeByte = [](const std::filesystem::path& record) {
    std::fstream file(record, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(20);
    file.put('\x5a' ^ static_cast<char>(file.peek()));
  };
  const std::vector<Case> cases = {
      {"deleted", [](const ScriptedRun& run) { std::filesystem::remove(onlyRecord(run)); },
       " Gauge is in ROM mode, no DFI to resume "},
      {"truncated", [](const ScriptedRun& run) { std::filesystem::resize_file(onlyRecord(run), 100); },
       " Gauge is in ROM mode, DFI to resume unknown "},
      {"one byte changed", [&](const ScriptedRun& run) { changeByte(onlyRecord(run)); },
       " Gauge is in ROM mode, DFI to resume unknown "},
      {"two images",
       [](const ScriptedRun& run) {
         // The record of another battery, of the other firmware, cut off on this device too.
         ScriptedRun other({.base = test::fastScratchBase()});
         other.state->firmwareVersion = 0x2701;
         cutInRomMode(other);
         std::filesystem::copy_file(onlyRecord(other), run.dfi("Interrupted") / "0-other.rec");
       },
       " Gauge is in ROM mode, DFI to resume unknown "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    cutInRomMode(run);
    std::string error;
    const auto before = run.stateAfter(error);
    c.spoil(run);

    const auto again = run.runExactly(run.arguments());
    EXPECT_EQ(again.status, 1);
    const auto boxes = run.report()["boxes"];
    ASSERT_EQ(boxes.size(), 2u) << again.out;
    EXPECT_EQ(boxes[0]["text"], c.box);
    EXPECT_EQ(boxes[1]["text"], "DFI Downdload failed!\r\nPlease download again!");
    const auto log = run.busLog();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with("w1@0x0b 0x66 r2 -> 0x"))
        << "sent after the status read: " << log.back();
    if (std::string(c.name) == "two images") {
      EXPECT_NE(again.err.find("0-other.rec"), std::string::npos) << again.err;
      EXPECT_EQ(run.report()["pending_records"].size(), 2u);
    }
    const auto after = run.stateAfter(error);
    ASSERT_TRUE(after && before) << error;
    EXPECT_TRUE(after->romMode);
    EXPECT_EQ(after->dataFlash, before->dataFlash);
  }
}

// A resume programs the image a run would program now for the record's firmware version, checked
// as a run checks it; a record's own bytes never reach the gauge.
TEST(Resume, ProgramsTheImageARunWouldProgramNowNeverARecordsBytes) {
  struct Case {
    const char* name;
    std::function<void(const ScriptedRun&)> change;
    Image programmed;
  };
  const Image foreign = test::sampleImage(99);
  const Image release = test::sampleImage(131);
  const std::vector<Case> cases = {
      {"a record from another folder",
       [&](const ScriptedRun& run) { writeRecordWithBytes(onlyRecord(run), 0x3001, foreign); },
       test::image130()},
      {"a record from another folder, SHA256SUMS beside the images",
       [&](const ScriptedRun& run) {
         writeRecordWithBytes(onlyRecord(run), 0x3001, foreign);
         writeSums(run, test::image130());
       },
       test::image130()},
      {"a new release while the battery waits",
       [&](const ScriptedRun& run) {
         run.writeFile(run.dfi("QOV_R5_FW130_MP.dfi"), release);
         writeSums(run, release);
       },
       release},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    cutInRomMode(run);
    c.change(run);
    EXPECT_EQ(finishedBattery(run, run.runExactly(run.arguments()), c.programmed), "");
    EXPECT_EQ(pendingRecords(run), 0u);
    const auto report = run.report();
    EXPECT_EQ(report["firmware"], "0x3001");
    EXPECT_EQ(report["image"]["name"], "QOV_R5_FW130_MP.dfi");
    EXPECT_EQ(report["image"]["sha256"], test::sha256Hex(c.programmed));
  }
}

// Without a usable image for the record's version the resume stops with a run's own box before
// anything is sent, and the record stays; the operator learns which image the battery waits for
// and which record stands for it.
TEST(Resume, WithoutAUsableImageNothingIsSentAndTheRecordStays) {
  struct Case {
    const char* name;
    std::function<void(const ScriptedRun&)> spoil;
    const char* box;
  };
  const std::vector<Case> cases = {
      {"missing", [](const ScriptedRun& run) { std::filesystem::remove(run.dfi("QOV_R5_FW130_MP.dfi")); },
       " Can't find DFI file... "},
      {"not as SHA256SUMS lists it", [](const ScriptedRun& run) { writeSums(run, test::sampleImage(131)); },
       " DFI file does not match SHA256SUMS "},
      {"incomplete",
       [](const ScriptedRun& run) {
         run.writeFile(run.dfi("QOV_R5_FW130_MP.dfi"), test::sampleImage(130, 1000));
       },
       " DFI file is incomplete "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    cutInRomMode(run);
    const std::string record = "\\DFI\\Interrupted\\" + onlyRecord(run).filename().string();
    c.spoil(run);

    const auto again = run.runExactly(run.arguments());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(run.report()["boxes"][0]["text"], c.box);
    EXPECT_TRUE(run.busLog().back().starts_with("w1@0x0b 0x66 r2 -> 0x")) << "sent: " << run.busLog().back();
    EXPECT_EQ(pendingRecords(run), 1u);
    const std::string waits =
        "the battery in ROM mode waits for \\DFI\\QOV_R5_FW130_MP.dfi (firmware "
        "0x3001), the journal record " +
        record + " stands for it";
    EXPECT_NE(again.err.find(waits), std::string::npos) << again.err;
    EXPECT_NE(run.report()["notes"].dump().find(nlohmann::json(waits).dump()), std::string::npos);

    const auto check = run.runExactly(run.arguments({"--check"}));
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("resume: none: the battery of " + record +
                             " (firmware 0x3001) waits for \\DFI\\QOV_R5_FW130_MP.dfi"),
              std::string::npos)
        << check.out;
  }
}

// A run killed outright (SIGKILL, which nothing can hold) after the gauge entered ROM mode, and the
// JSON edited afterwards: the tool takes neither silently, and names both files.
TEST(StateFile, AKilledRunsGaugeAndAJsonEditedSinceStopTheTool) {
  ScriptedRun run({.base = test::fastScratchBase()});
  run.writeState();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    host::VirtualClock clock;
    auto loaded = drivers::sim::SimGauge::load(run.statePath(), clock);
    if (!loaded) ::_exit(1);
    const auto gauge = std::move(*loaded);
    for (const std::uint16_t word : {0x1234, 0x5678, 0x0F00}) {
      const std::uint8_t bytes[] = {static_cast<std::uint8_t>(word & 0xFF),
                                    static_cast<std::uint8_t>(word >> 8)};
      gauge->write(0xAA, 0x00, bytes);
    }
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not reach ROM mode";
  clearFaults(run);

  const auto refused = run.runExactly(run.arguments());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(run.statePath().string() + ": edited after a run that was killed"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find(run.statePath().string() + ".live"), std::string::npos) << refused.err;
  EXPECT_TRUE(run.busLog().empty()) << "the gauge was talked to";
}

// A cut at any request of a healthy run, by a power cut or a pulled cable, leaves a battery that the
// next run, with the fault gone, finishes.
TEST(PowerLoss, AtEveryRequestTheNextRunFinishesTheBattery) {
  const auto requests = healthyBusLog().size();
  ASSERT_GT(requests, 200u);
  const std::uint64_t subcommand = requestOf(healthyBusLog(), "w3@0x55 0x00 0x00 0x0f");
  const std::uint64_t exit = lastRequestOf(healthyBusLog(), "w2@0x0b 0x65 0x00");
  std::vector<std::string> unfinished;
  for (std::uint64_t k = 1; k <= requests; ++k) {
    for (const bool power : {true, false}) {
      const std::string name = (power ? "abort_at_request " : "fail_from_request ") + std::to_string(k);
      ScriptedRun run({.base = test::fastScratchBase()});
      const test::Watchdog watchdog(name, std::chrono::seconds(60));
      if (power) {
        run.state->faults.abortAtRequest = k;
        run.writeState();
        const int status = test::runChild(BDU_TOOL, run.arguments(), {"HOME=" + run.folder().string()},
                                          run.folder() / "out.txt", run.folder() / "err.txt");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != kPowerCut) {
          unfinished.push_back(name + ": the first run was not cut off");
          continue;
        }
        // Requests before the cut reached the gauge: from the one after the ROM-mode subcommand
        // to the exit's last write, it is in ROM mode.
        const auto state = jsonState(run);
        if (!state || state->romMode != (k > subcommand && k <= exit))
          unfinished.push_back(name + ": the JSON says rom_mode " +
                               (state && state->romMode ? "true" : "false"));
        std::string error;
        if (state && run.stateAfter(error) != state)
          unfinished.push_back(name + ": the JSON is not the gauge");
      } else {
        run.state->faults.failFromRequest = k;
        run.run();
      }
      clearFaults(run);
      const auto again = run.runExactly(run.arguments());
      if (const auto why = finishedBattery(run, again); !why.empty()) unfinished.push_back(name + ": " + why);
    }
  }
  for (const auto& why : unfinished) ADD_FAILURE() << why;
}

}  // namespace
