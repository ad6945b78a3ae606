// The journal as an unlucky or careless operator meets it: a record goes only on the gauge's proof,
// every entry of the folder counts, and --check says what the update then does.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "app/outcome/failure_cause.h"
#include "tests/reliability/journal_runs.h"
#include "tests/support/immutable.h"

namespace {

using test::ScriptedRun;
using namespace test::journal_runs;

// Request numbers of a scripted update: the first readout, the gate's reading, the version query,
// the key's two words, the ROM-mode subcommand, the erase, six a row; with row 5 refused the exit
// is 50 to 52.
constexpr std::uint64_t kRomModeSubcommand = 7;
constexpr std::uint64_t kExitAfterRow5 = 52;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::optional<drivers::sim::SimState> stateOf(const ScriptedRun& run) {
  std::string error;
  auto state = run.stateAfter(error);
  EXPECT_TRUE(state) << error;
  return state;
}

// A record stands while the gauge may be in ROM mode and goes once the gauge shows otherwise: its
// exit acknowledged, or an answer at its normal address (the host's one read when the command
// returns with its record standing).
TEST(Journal, ARecordGoesOnlyOnTheGaugesProof) {
  struct Case {
    const char* name;
    std::function<void(ScriptedRun&)> meet;
    std::size_t recordsLeft;
    const char* lastTransfer;
  };
  const std::vector<Case> cases = {
      {"a wrong key: the subcommand acknowledged, ROM mode never taken",
       [](ScriptedRun& run) { run.writeSettings("full_access_key = 0x1234 0x5679\n"); }, 0,
       "w1@0x55 0x14 r2 -> 0x"},
      {"a refused row, the exit's acknowledgement lost",
       [](ScriptedRun& run) {
         run.state->faults.refuseRows = {5};
         run.state->faults.unacknowledgedRequests = {kExitAfterRow5};
       },
       0, "w1@0x55 0x14 r2 -> 0x"},
      {"the subcommand refused by the bus",
       [](ScriptedRun& run) { run.state->faults.failRequests = {kRomModeSubcommand}; }, 0,
       "w1@0x55 0x14 r2 -> 0x"},
      {"the first request in ROM mode refused by the bus",
       [](ScriptedRun& run) { run.state->faults.failRequests = {kRomModeSubcommand + 1}; }, 0, nullptr},
      {"the cable pulled in ROM mode",
       [](ScriptedRun& run) { run.state->faults.failFromRequest = kRomModeSubcommand + 20; }, 1,
       "w1@0x55 0x14 r2 -> fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    c.meet(run);
    const auto result = run.run();
    EXPECT_EQ(pendingRecords(run), c.recordsLeft) << result.out << result.err;
    const auto state = stateOf(run);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->romMode, c.recordsLeft == 1);
    if (c.lastTransfer != nullptr) {
      ASSERT_FALSE(run.busLog().empty());
      EXPECT_TRUE(run.busLog().back().starts_with(c.lastTransfer)) << run.busLog().back();
      // The host's read is no line of the device's trace.
      EXPECT_FALSE(contains(run.trace(), "0x14"));
    }
  }
}

int bindSocket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Anything in the journal folder beside a battery's own record stands for a battery that may be in
// ROM mode; one that names no firmware version the tool knows leaves it unknown which battery this
// is. Nothing is sent, every entry is named, and the operator's word finishes the battery.
TEST(JournalEntries, AnEntryOfUnknownFirmwareKeepsAResumeFromGuessing) {
  struct Case {
    const char* name;
    std::string entry;
    std::function<void(const std::filesystem::path& record, const std::filesystem::path& entry)> make;
    const char* counts;
  };
  const auto copyAnd = [](std::function<void(std::fstream&)> spoil) {
    return [spoil](const std::filesystem::path& record, const std::filesystem::path& entry) {
      std::filesystem::copy_file(record, entry);
      std::fstream file(entry, std::ios::in | std::ios::out | std::ios::binary);
      spoil(file);
    };
  };
  int socketFd = -1;
  const std::vector<Case> cases = {
      {"torn", "0-torn.rec",
       [](const auto& record, const auto& entry) {
         std::filesystem::copy_file(record, entry);
         std::filesystem::resize_file(entry, 100);
       },
       "not a whole record"},
      {"a checksum that fails", "0-changed.rec", copyAnd([](std::fstream& file) {
         file.seekp(40);
         file.put('#');
       }),
       "not a whole record"},
      {"an unknown format", "0-format.rec", copyAnd([](std::fstream& file) {
         file.seekp(4);
         file.put('\x09');
       }),
       "not a whole record"},
      {"an unknown firmware", "0-firmware.rec",
       [](const auto&, const auto& entry) { writeRecordWithBytes(entry, 0x1111, test::sampleImage(3)); },
       "a whole record of firmware 0x1111, which has no image"},
      {"a link", "0-link.rec",
       [](const auto& record, const auto& entry) { std::filesystem::create_symlink(record, entry); },
       "not a regular file"},
      {"a FIFO", "0-fifo.rec",
       [](const auto&, const auto& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); },
       "not a regular file"},
      {"a folder", "0-folder.rec",
       [](const auto&, const auto& entry) { std::filesystem::create_directory(entry); },
       "not a regular file"},
      {"a socket", "0-socket", [&socketFd](const auto&, const auto& entry) { socketFd = bindSocket(entry); },
       "not a regular file"},
      {"a hidden record of the other firmware", ".hidden.rec",
       [](const auto&, const auto& entry) { writeRecordWithBytes(entry, 0x2701, test::image127()); },
       nullptr},
      {"a long-named record of the other firmware", "0-" + std::string(240, 'x') + ".rec",
       [](const auto&, const auto& entry) { writeRecordWithBytes(entry, 0x2701, test::image127()); },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    cutInRomMode(run);
    if (::testing::Test::HasFatalFailure()) return;
    const auto before = stateOf(run);
    c.make(onlyRecord(run), run.dfi("Interrupted") / c.entry);

    const auto refused = run.runExactly(run.arguments());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(run.report()["boxes"][0]["text"], " Gauge is in ROM mode, DFI to resume unknown ");
    EXPECT_TRUE(contains(refused.err, "pending record: \\DFI\\Interrupted\\" + c.entry)) << refused.err;
    if (c.counts != nullptr) {
      EXPECT_TRUE(contains(refused.err, c.counts)) << refused.err;
    }
    EXPECT_TRUE(contains(refused.out, app::kResumeUnknownCause)) << refused.out;
    EXPECT_EQ(run.report()["pending_records"].size(), 2u);
    EXPECT_TRUE(run.busLog().back().starts_with("w1@0x0b 0x66 r2 -> 0x")) << "sent: " << run.busLog().back();
    const auto after = stateOf(run);
    ASSERT_TRUE(after && before);
    EXPECT_TRUE(after->romMode);
    EXPECT_EQ(after->dataFlash, before->dataFlash);

    const auto check = run.runExactly(run.arguments({"--check"}));
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(contains(check.out, "check: no update can start: " + std::string(app::kResumeUnknownCause)))
        << check.out;
    EXPECT_TRUE(contains(check.out, "pending record: \\DFI\\Interrupted\\" + c.entry)) << check.out;

    EXPECT_EQ(finishedBattery(run, run.runExactly(run.arguments({"--rom-mode-firmware", "0x3001"}))), "");
    if (socketFd >= 0) ::close(socketFd);
    socketFd = -1;
  }
}

// A record's name is never cut: one of any length the folder takes is read whole and resumed from.
TEST(JournalEntries, ARecordOfAnyNameTheFolderTakesIsResumedFrom) {
  for (const std::size_t length : {std::size_t(90), std::size_t(250)}) {
    SCOPED_TRACE(length);
    ScriptedRun run({.base = test::fastScratchBase()});
    cutInRomMode(run);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string name = std::string(length - 4, '1') + ".rec";
    std::filesystem::rename(onlyRecord(run), run.dfi("Interrupted") / name);
    const auto resumed = run.runExactly(run.arguments());
    EXPECT_EQ(finishedBattery(run, resumed), "");
    EXPECT_TRUE(contains(resumed.err, "as the journal record \\DFI\\Interrupted\\" + name + " names it"))
        << resumed.err;
    EXPECT_EQ(pendingRecords(run), 0u);
  }
}

// The operator's word is for a battery in ROM mode only: one that answers normally is refused and
// nothing is sent to it.
TEST(JournalEntries, TheNamedFirmwareIsRefusedForAGaugeNotInRomMode) {
  ScriptedRun run({.base = test::fastScratchBase()});
  const auto refused = run.run({"--rom-mode-firmware", "0x3001"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(run.report()["boxes"][0]["text"], " Gauge is not in ROM mode ");
  EXPECT_TRUE(run.busLog().back().starts_with("w1@0x55 0x00 r2 -> 0x")) << run.busLog().back();
  const auto state = stateOf(run);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->dataFlash, drivers::sim::SimState{}.dataFlash);
  const auto check = run.run({"--rom-mode-firmware", "0x3001", "--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(contains(check.out, app::kNotInRomModeCause)) << check.out;
}

// What --check says can start is what an update then starts, and what it says cannot, the update
// refuses too.
TEST(Check, SaysWhatTheUpdateThenDoes) {
  struct Case {
    const char* name;
    bool inRomMode;
    std::function<std::optional<test::Immutable>(ScriptedRun&)> meet;
    int checkStatus;
    const char* checkSays;
    int updateStatus;
  };
  const auto folderAtOkMarker = [](ScriptedRun& run) -> std::optional<test::Immutable> {
    std::filesystem::create_directory(run.dfi("OK_DFI_Download.txt"));
    return std::nullopt;
  };
  const std::vector<Case> cases = {
      {"a folder at the OK marker", false, folderAtOkMarker, 1,
       "OK_DFI_Download.txt is a folder and cannot be removed", 1},
      {"an immutable marker", false,
       [](ScriptedRun& run) {
         run.writeFile(run.dfi("NG_DFI_Download.txt"), {});
         return std::optional<test::Immutable>(std::in_place, run.dfi("NG_DFI_Download.txt"));
       },
       1, "NG_DFI_Download.txt is marked immutable or append-only and cannot be removed", 1},
      {"a folder at the OK marker, in ROM mode", true, folderAtOkMarker, 1,
       "OK_DFI_Download.txt is a folder and cannot be removed", 1},
      {"no key, in ROM mode with a record", true,
       [](ScriptedRun& run) {
         run.writeSettings("# no key\n");
         return std::nullopt;
       },
       1, "check: no update can start: no full-access key is set", 2},
      // A resume makes no record of its own: it needs no room in the journal folder.
      {"an immutable journal folder, in ROM mode with a record", true,
       [](ScriptedRun& run) { return std::optional<test::Immutable>(std::in_place, run.dfi("Interrupted")); },
       0, "check: an update can start now; it will resume the interrupted one", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    if (c.inRomMode)
      cutInRomMode(run);
    else
      run.writeState();
    if (::testing::Test::HasFatalFailure()) return;
    const auto stuck = c.meet(run);
    if (stuck && !stuck->set()) {
      std::printf("skipped: %s\n", stuck->refusal().c_str());
      continue;
    }
    const auto check = run.runExactly(run.arguments({"--check"}));
    EXPECT_EQ(check.status, c.checkStatus) << check.out << check.err;
    EXPECT_TRUE(contains(check.out, c.checkSays)) << check.out;
    const auto update = run.runExactly(run.arguments());
    EXPECT_EQ(update.status, c.updateStatus) << update.out << update.err;
    if (c.updateStatus == 1) {
      EXPECT_EQ(run.report()["boxes"][0]["text"], " Can't remove old marker file ");
    } else if (c.updateStatus == 0) {
      EXPECT_TRUE(contains(update.err, "could not be removed though the gauge left ROM mode")) << update.err;
      // What stayed is marked stale: listed, but standing for no battery.
      const auto after = run.runExactly(run.arguments({"--check"}));
      EXPECT_TRUE(contains(after.out, ", stale: its run could not remove it")) << after.out;
      EXPECT_EQ(run.report()["pending_records"][0]["stale"], true);
    }
  }
}

// A journal folder that is no folder is said in those words, by every run and --check, before any
// advice to name the battery's firmware: naming it could not help.
TEST(JournalEntries, AJournalFolderThatIsNoFolderIsSaidFirst) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> replace;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"a link",
       [](const std::filesystem::path& at) { std::filesystem::create_directory_symlink("/tmp", at); },
       "a link"},
      {"a file", [](const std::filesystem::path& at) { std::ofstream(at) << "x"; }, "a file"},
      {"a FIFO", [](const std::filesystem::path& at) { ::mkfifo(at.c_str(), 0600); }, "a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    cutInRomMode(run);
    const auto journal = run.dfi("Interrupted");
    std::filesystem::rename(journal, run.dfi("Interrupted.kept"));
    c.replace(journal);
    const std::string said = "is not a folder but " + std::string(c.kind);
    for (const auto& extra :
         std::vector<std::vector<std::string>>{{},
                                               {"--check"},
                                               {"--rom-mode-firmware", "0x3001"},
                                               {"--check", "--rom-mode-firmware", "0x3001"}}) {
      const auto result = run.runExactly(run.arguments(extra));
      EXPECT_EQ(result.status, 1) << result.out << result.err;
      const auto at = result.out.find(said);
      EXPECT_NE(at, std::string::npos) << result.out;
      EXPECT_EQ(result.out.substr(0, at).find("--rom-mode-firmware"), std::string::npos)
          << "advised to name the firmware first: " << result.out;
    }
    const auto state = stateOf(run);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->romMode);
  }
}

}  // namespace
