// The files a run writes besides the device folder: the trace, the bus log and the report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>

#include "app/run/run_locks.h"
#include "tests/reliability/watchdog.h"
#include "tests/support/immutable.h"
#include "tests/support/scripted_run.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with earlier non-empty text
// also catches a file that was deleted.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1. A
// message of one whole line therefore gives 1.
int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The fixture starts a test from a gauge state that lets an update succeed; a test that needs a
// different start writes its own state before it runs the tool. The path helpers derive from
// `tool`, so they follow its folder.
class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { tool.writeState(R"({"current_mA": 30})"); }
  fs::path image() const { return tool.root() / "DFI" / "QOV_R5_FW130_MP.dfi"; }
  fs::path report() const { return tool.folder() / "report.json"; }
  test::ScriptedRun tool{test::kAsShipped};
};

TEST_F(Outputs, AnOutputNamingAnInputIsRefusedAndEveryFileKept) {
  // Stands for an earlier run's trace, so a refusal that concerns a different output can be
  // checked to leave this one alone too.
  std::ofstream(tool.tracePath()) << "yesterday's trace";
  const std::string imageBefore = contents(image());
  const std::string stateBefore = contents(tool.statePath());
  const std::string settingsBefore = contents(tool.config());
  struct Case {
    std::vector<std::string> extra;
    std::string says;
  };
  // The first three cases name an input directly, one for each output option. The last reaches the
  // image through a link, so comparing the spelled paths would not be enough to refuse it.
  for (const Case& c : {
           Case{{"--trace", image().string()}, "is the image \\DFI\\QOV_R5_FW130_MP.dfi"},
           Case{{"--report", tool.statePath().string()}, "is the emulated gauge's state file"},
           Case{{"--bus-log", tool.config().string()}, "is the settings file"},
           // Through a link, and after another output that is fine.
           Case{{"--report", (tool.folder() / "link").string()}, "is the image"},
       }) {
    SCOPED_TRACE(c.says);
    // The link is made anew on each pass, and create_symlink throws if the name is taken. On the
    // first pass there is nothing to remove, which fs::remove reports without an error.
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

// Every file under `folder` as it stands: a link by its target, a file by its bytes.
using Snapshot = std::map<fs::path, std::string>;

// The iterator does not descend through links to folders, which is its default, so a link to a
// folder is one entry and the files behind it are not listed twice.
Snapshot snapshot(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The link test has to come first: is_regular_file follows links, so a link to a file would be
    // stored as that file's bytes, and a link replaced by a plain copy would go unnoticed.
    if (entry.is_symlink())
      files[entry.path()] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[entry.path()] = contents(entry.path());
    else
      files[entry.path()] = "folder";
  }
  return files;
}

// What differs between two snapshots, by name.
std::vector<fs::path> changed(const Snapshot& before, const Snapshot& after) {
  // The first loop finds what was removed or altered, the second what was added, so a name appears
  // once at most. From {a: 1, b: 2} to {a: 1, b: 3, c: 4} the result is b, then c. An empty result
  // means that nothing changed.
  std::vector<fs::path> names;
  for (const auto& [name, text] : before) {
    if (!after.contains(name) || after.at(name) != text) names.push_back(name);
  }
  for (const auto& [name, text] : after) {
    if (!before.contains(name)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> withOption(std::vector<std::string> arguments, const std::string& option,
                                    const std::string& value) {
  // An option that is already in the list gets its new value in place, so it is not given twice;
  // otherwise the pair is appended. An option found here must have its value as the next argument.
  // The list is taken by value, so the caller's own stays as it was and calls can be nested to set
  // two options.
  const auto given = std::find(arguments.begin(), arguments.end(), option);
  if (given != arguments.end()) {
    *(given + 1) = value;
  } else {
    arguments.insert(arguments.end(), {option, value});
  }
  return arguments;
}

// The device folder's files and the emulated gauge's are the run's own: no output is ever one of them.
TEST_F(Outputs, AnOutputInTheDeviceFolderOrOnTheGaugesFilesIsRefusedAndEveryFileKept) {
  const fs::path dfi = tool.root() / "DFI";
  fs::create_directories(dfi / "Interrupted");
  std::ofstream(dfi / "Interrupted" / "0x3001-1.rec") << "pending battery";
  std::ofstream(dfi / "NG_DFI_Download.txt") << "";
  ASSERT_EQ(tool.run({"--check"}).status, 0);  // the gauge's live file and lock are there now
  const fs::path state = tool.statePath();
  fs::create_symlink(dfi / "SHA256SUMS", tool.folder() / "sums-link");
  fs::create_symlink(dfi, tool.folder() / "dfi-link");
  // The list mixes files that exist, names that do not exist yet and paths through links, so a
  // refusal has to depend on where the output would land rather than on what is there now.
  const fs::path targets[] = {
      dfi / "Interrupted" / "0x3001-1.rec",
      dfi / "SHA256SUMS",
      dfi / "NG_DFI_Download.txt",
      dfi / "OK_DFI_Download.txt",  // not there yet
      dfi / "Interrupted" / "new.log",
      image(),
      state,
      state.string() + ".live",
      state.string() + ".lock",
      state.parent_path() / ("." + state.filename().string() + ".a1B2c3"),  // a write-back's temporary
      tool.folder() / "sums-link",
      tool.folder() / "dfi-link" / "new.log",
  };
  // Taken once, after the setup and the check run have made their files. All 12 targets with 4
  // option sets, 48 starts, are compared with it, so a change left by one start would show in the
  // later ones too.
  const auto before = snapshot(tool.folder());
  for (const auto& target : targets) {
    // The report appears twice, without and with --check, because a check has to refuse the same
    // outputs as an update.
    for (const auto& [option, check] : std::vector<std::pair<std::string, bool>>{
             {"--trace", false}, {"--bus-log", false}, {"--report", false}, {"--report", true}}) {
      SCOPED_TRACE(option + (check ? " of --check " : " ") + target.string());
      auto arguments = withOption(tool.arguments(), option, target.string());
      if (check) arguments.push_back("--check");
      const auto result = tool.runExactly(arguments);
      EXPECT_EQ(result.status, 2) << result.out;
      EXPECT_EQ(lineCount(result.err), 1) << result.err;
      // The message gives the path as it was typed: for sums-link it names the link, not the
      // SHA256SUMS it leads to.
      EXPECT_TRUE(result.err.starts_with("battery-dfi-update: " + target.string() + ": is ")) << result.err;
      EXPECT_EQ(changed(before, snapshot(tool.folder())), std::vector<fs::path>{});
    }
  }
  // Named through a link, the gauge keeps the file the link leads to, and the link stays.
  const fs::path link = tool.folder() / "gauge-link.json";
  fs::create_symlink(state, link);
  const auto throughLink = withOption(tool.arguments(), "--sim-state", link.string());
  // A full update through the link. A write-back that renamed a new file over the given name would
  // turn the link into a plain file and leave the real state file without the update.
  ASSERT_EQ(tool.runExactly(throughLink).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(contents(state).find("\"data_flash\""), std::string::npos) << "the update is in the file itself";
  // The update has just changed files in the folder, so the earlier snapshot no longer serves as a
  // baseline.
  const auto beforeLinked = snapshot(tool.folder());
  // The live and lock names are built from the real state file although --sim-state names the
  // link, so they must be recognised beside the file the link leads to.
  for (const fs::path& target :
       {link, fs::path(state.string() + ".live"), fs::path(state.string() + ".lock")}) {
    SCOPED_TRACE(target);
    const auto result = tool.runExactly(withOption(throughLink, "--trace", target.string()));
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with("battery-dfi-update: " + target.string() + ": is ")) << result.err;
    EXPECT_EQ(changed(beforeLinked, snapshot(tool.folder())), std::vector<fs::path>{});
  }
}

TEST_F(Outputs, TwoOutputsOnOneFileAreRefused) {
  ASSERT_EQ(tool.run({"--check"}).status, 0);  // the gauge's live file and lock are there now
  std::ofstream(tool.folder() / "kept.log") << "yesterday";
  fs::create_symlink(tool.folder() / "kept.log", tool.folder() / "kept-link");
  // In the first pair neither output exists yet, so the clash has to be found from the names
  // alone. In the second the names differ but lead to one existing file.
  for (const auto& [first, second] : std::vector<std::pair<fs::path, fs::path>>{
           {tool.folder() / "new.log", tool.folder() / "new.log"},
           {tool.folder() / "kept.log", tool.folder() / "kept-link"}}) {
    for (const char* other : {"--bus-log", "--report"}) {
      SCOPED_TRACE(std::string(other) + " " + second.string());
      // Taken anew for each start, so that a failure points to the start that caused it. For
      // new.log it also shows that the trace file was not left behind, empty.
      const auto before = snapshot(tool.folder());
      const auto result = tool.runExactly(
          withOption(withOption(tool.arguments(), "--trace", first.string()), other, second.string()));
      EXPECT_EQ(result.status, 2);
      // Both paths are shown as given, the later option's first. For the linked pair that is
      // kept-link, then kept.log.
      EXPECT_EQ(result.err, "battery-dfi-update: " + second.string() + ": is the trace " + first.string() +
                                " too; each output needs a file of its own\n");
      EXPECT_EQ(changed(before, snapshot(tool.folder())), std::vector<fs::path>{})
          << "a refused start takes back what it made";
    }
  }
}

TEST_F(Outputs, AFifoThatNoProcessReadsIsRefusedAtOnce) {
  // Opening a FIFO for writing normally blocks until some process opens it for reading, so a plain
  // open would hang here. No run comes before the loop, so a lock file found below can come only
  // from one of these starts.
  const fs::path fifo = tool.folder() / "nobody-reads.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [option, what] : std::vector<std::pair<std::string, std::string>>{
           {"--trace", "trace"}, {"--bus-log", "bus log"}, {"--report", "report"}}) {
    SCOPED_TRACE(option);
    // Opened as it was, the FIFO held the tool before it started, for good.
    const test::Watchdog watchdog("a start with " + option + " on a FIFO that no process reads",
                                  std::chrono::seconds(60));
    const auto result = tool.runExactly(withOption(tool.arguments(), option, fifo.string()));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "battery-dfi-update: " + fifo.string() + ": cannot write the " + what +
                              ": it is a FIFO that no process reads\n");
    // Refused before the gauge was locked: a second instance was never told it is in use.
    EXPECT_FALSE(fs::exists(app::simLockFile(tool.statePath())));
  }
}

TEST_F(Outputs, AStartRefusedAfterTheGaugeIsLockedMakesNothingOnDisk) {
  const fs::path fresh = tool.folder() / "fresh";
  fs::create_directory(fresh);
  // The first state file would go into an existing folder, the second into two folders that do not
  // exist. Both starts must leave `fresh` empty, so folders made on the way to the state file have
  // to go as well.
  for (const fs::path& state : {fresh / "gauge.json", fresh / "new" / "deeper" / "gauge.json"}) {
    SCOPED_TRACE(state);
    // The trace on the image: refused once the gauge is locked and its state loaded.
    const auto result = tool.run({"--sim-state", state.string(), "--trace", image().string()});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("is the image"), std::string::npos) << result.err;
    // The message looks at the first entry, which exists only if the check fails. That works
    // because gtest evaluates streamed operands only on failure.
    EXPECT_TRUE(fs::is_empty(fresh)) << "left behind: " << fs::directory_iterator(fresh)->path();
  }
  // A state file that was there stays, and only the lock file made for it goes.
  const std::string stateBefore = contents(tool.statePath());
  EXPECT_EQ(tool.run({"--trace", image().string()}).status, 2);
  EXPECT_EQ(contents(tool.statePath()), stateBefore);
  // The loop above used other state files, so a lock here could come only from the start just
  // made.
  EXPECT_FALSE(fs::exists(app::simLockFile(tool.statePath())));
}

TEST_F(Outputs, ARefusedStartLeavesEarlierOutputsByteForByte) {
  const fs::path busLog = tool.folder() / "bus.log";
  std::ofstream(tool.tracePath()) << "yesterday's trace";
  std::ofstream(report()) << "{\"yesterday\": true}";
  std::ofstream(busLog) << "w3@0x55";
  // The refusal comes from the gauge's state, not from the output names. All three outputs are
  // acceptable, so one opened with truncation before the state was checked would have lost its
  // text.
  tool.writeState(R"({"firmware_version": 12})");
  const auto result = tool.run({"--report", report().string(), "--bus-log", busLog.string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(contents(tool.tracePath()), "yesterday's trace");
  EXPECT_EQ(contents(report()), "{\"yesterday\": true}");
  EXPECT_EQ(contents(busLog), "w3@0x55");
}

TEST_F(Outputs, AReportIsReplacedWholeAndNothingElseIsLeftBeside) {
  std::ofstream(report()) << "{\"yesterday\": true}";
  // The trace has to be there before the first listing, or the run would add it and the two
  // listings would differ.
  std::ofstream(tool.tracePath()) << "";
  const auto before = fs::directory_iterator(tool.folder());
  // A directory_iterator is single-pass, so the names are copied to a vector and a second iterator
  // is made after the run. Just the folder's own entries are listed, not those in its subfolders.
  std::vector<fs::path> entriesBefore(fs::begin(before), fs::end(before));
  const auto result = tool.run({"--report", report().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(contents(report()).starts_with(
      "{\n  \"schema\": 1,\n  \"event\": \"update\",\n  \"outcome\": \"success\""));
  const auto after = fs::directory_iterator(tool.folder());
  std::vector<fs::path> entriesAfter(fs::begin(after), fs::end(after));
  // The order of directory entries is unspecified, so both lists are sorted before they are
  // compared.
  std::sort(entriesBefore.begin(), entriesBefore.end());
  std::sort(entriesAfter.begin(), entriesAfter.end());
  EXPECT_EQ(entriesAfter, entriesBefore);
}

TEST_F(Outputs, AReportThroughALinkIsWrittenInPlaceAndTheLinkKept) {
  const fs::path kept = tool.folder() / "reports" / "last.json";
  fs::create_directories(kept.parent_path());
  std::ofstream(kept) << "{\"yesterday\": true, \"and a long tail\": \"" << std::string(4096, 'x') << "\"}";
  fs::create_symlink(kept, report());
  ASSERT_EQ(tool.run({"--report", report().string()}).status, 0);
  // Renaming a finished report over the given path would have replaced the link with a regular
  // file.
  EXPECT_TRUE(fs::is_symlink(report()));
  const std::string text = contents(kept);
  EXPECT_TRUE(text.starts_with("{\n  \"schema\": 1,\n  \"event\": \"update\",\n  \"outcome\": \"success\""))
      << text;
  EXPECT_EQ(text.find("yesterday"), std::string::npos) << "the old report's tail is left";
  // The folder holds last.json alone, so no temporary file is left beside the link's target.
  EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), fs::directory_iterator()), 1);
}

// Exit status 3: the gauge was updated, but an output asked for lost what it was given.
TEST_F(Outputs, AGoodUpdateWithAnOutputThatCannotBeWrittenEndsInThree) {
  for (const auto& [option, what] : std::vector<std::pair<std::string, std::string>>{
           {"--trace", "the trace"}, {"--bus-log", "the bus log"}, {"--report", "the report"}}) {
    SCOPED_TRACE(option);
    // A run of its own for each option, since a successful update changes the emulated gauge.
    // /dev/full can be opened, but writes to it fail with "No space left on device", so the loss
    // shows up after the start has been accepted.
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
  // Three erase failures make the update itself fail. The trace is lost here as well, and status 1
  // has to win over 3, or a failed update would be taken for a good one.
  failing.writeState(R"({"current_mA": 30, "faults": {"erase_failures": 3}})");
  EXPECT_EQ(failing.run({"--trace", "/dev/full"}).status, 1) << "a failed update stays 1";
}

// The gauge keeps its own state
// in the live file beside the JSON: one it cannot write stops the run before anything is sent.
TEST_F(Outputs, AGaugeThatCannotKeepItsStateFailsTheRunTruthfully) {
  // The check creates the live file, which must exist before it can be made immutable.
  ASSERT_EQ(tool.run({"--check"}).status, 0);
  const fs::path live = tool.statePath().string() + ".live";
  ASSERT_TRUE(fs::exists(live));
  const std::string stateBefore = contents(tool.statePath());
  // Held in an optional so that the hold can be ended straight after the run, before the results
  // are checked, rather than at the end of the test.
  std::optional<test::Immutable> stuck(live);
  // Setting the attribute can be refused, for instance for lack of privilege. The test is then
  // skipped with the reason, because the run would meet a live file it can write.
  if (!stuck->set()) GTEST_SKIP() << stuck->refusal();
  const auto result = tool.run({});
  stuck.reset();
  // Status 2 is that of a start refused, not the 1 of an update that failed, and the output must
  // not speak of success.
  EXPECT_EQ(result.status, 2) << result.out;
  EXPECT_EQ(result.out.find("success"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(live.string() + ": cannot be written"), std::string::npos) << result.err;
  EXPECT_EQ(contents(tool.statePath()), stateBefore);
}

}  // namespace
