// A second instance on the same gauge or device folder: it stops at once and touches nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/linux/unique_fd.h"
#include "tests/support/scripted_run.h"

namespace {

// The lock as the other instance holds it.
host::UniqueFd holdLock(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  // Opening a directory with O_CREAT fails, so the flag is left out when the path is the device
  // folder. The gauge's lock file may not exist yet and is created here.
  const int creation = std::filesystem::is_directory(path) ? 0 : O_CREAT;
  host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | creation, 0600));
  EXPECT_TRUE(fd) << path;
  // A flock belongs to the open file description, not to the process, so it also conflicts with a
  // second open made inside this same process. Closing the descriptor drops the lock, so callers
  // keep the returned object alive for the whole run.
  EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0) << path;
  return fd;
}

TEST(RunLocks, ASecondInstanceSaysWhatIsInUseByWhomAndTouchesNothing) {
  for (const auto& [onTheGauge, mode] : std::vector<std::pair<bool, std::string>>{
           {true, "--operator"}, {false, "--operator"}, {true, "--check"}, {false, "--check"}}) {
    SCOPED_TRACE(mode);
    test::ScriptedRun run{test::kAsShipped};
    const auto dfi = run.root() / "DFI";
    const auto earlierMarker = dfi / "OK_DFI_Download.txt";
    // An empty marker left by an earlier run. It must still be there afterwards, which shows that
    // a refused run clears nothing.
    std::ofstream{earlierMarker};
    const auto report = run.folder() / "report.json";
    const auto held = holdLock(onTheGauge ? std::filesystem::path(run.statePath().string() + ".lock") : dfi);

    // A check takes the same locks as an update.
    const auto result =
        run.run(mode == "--check" ? std::vector<std::string>{"--check", "--report", report.string()}
                                  : std::vector<std::string>{"--report", report.string()});
    EXPECT_EQ(result.status, 2);
    const std::string what =
        onTheGauge ? "the emulated gauge " + run.statePath().string() : "the device folder " + dfi.string();
    EXPECT_EQ(result.err,
              "battery-dfi-update: " + what + " is in use by process " + std::to_string(::getpid()) + "\n");
    EXPECT_EQ(result.out, "");
    // No writeState() came before, so a state file here could only have been made by the refused
    // run.
    EXPECT_FALSE(std::filesystem::exists(run.statePath()));
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_FALSE(std::filesystem::exists(run.tracePath()));
    EXPECT_TRUE(std::filesystem::exists(earlierMarker));
  }
}

// Two names for one state file are one gauge: a link, or a path through its folder's parent.
TEST(RunLocks, TheGaugesLockFollowsItsStateFileWhateverItsName) {
  test::ScriptedRun run{test::kAsShipped};
  run.writeState(R"({"current_mA": 30})");
  const auto held = holdLock(run.statePath().string() + ".lock");
  const auto link = run.folder() / "gauge-link.json";
  std::filesystem::create_symlink(run.statePath(), link);
  // Going up and back down gives a different string for the same file. This relies on the state
  // file's folder being named "state".
  const auto roundabout = run.statePath().parent_path() / ".." / "state" / run.statePath().filename();
  for (const auto& name : {link, roundabout}) {
    SCOPED_TRACE(name);
    auto arguments = run.arguments();
    *(std::find(arguments.begin(), arguments.end(), "--sim-state") + 1) = name.string();
    const auto result = run.runExactly(arguments);
    EXPECT_EQ(result.status, 2);
    // The message repeats the name as it was given, not the resolved path, although the lock is
    // found through the resolved one.
    EXPECT_EQ(result.err, "battery-dfi-update: the emulated gauge " + name.string() +
                              " is in use by process " + std::to_string(::getpid()) + "\n");
  }
  // Had the refused run written its state by replacing the file, the link would now be a regular
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
