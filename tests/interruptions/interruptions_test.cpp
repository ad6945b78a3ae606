// A real run on the real clock, interrupted inside ROM mode as a person or the system would: a
// signal, its output closed, a second instance. None of them leaves the gauge in ROM mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "tests/support/c_strings.h"
#include "tests/support/child_process.h"
#include "tests/support/hang_bounds.h"
#include "tests/support/run_document_schema.h"
#include "tests/support/scripted_run.h"

namespace {

using test::ScriptedRun;

std::vector<std::string> realClock(const ScriptedRun& run) { return run.arguments({"--clock", "real"}); }

std::vector<std::string> environmentOf(const ScriptedRun& run) { return {"HOME=" + run.folder().string()}; }

// Waits until the emulated gauge's state file says it is in ROM mode.
bool waitForRomMode(const ScriptedRun& run) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < giveUp) {
    std::string error;
    if (const auto state = run.stateAfter(error); state && state->romMode) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Starts the tool on `run`'s gauge on the real clock; true once the gauge is in ROM mode.
bool startInRomMode(ScriptedRun& run, std::optional<test::Child>& tool) {
  run.writeState();
  tool.emplace(BDU_TOOL, realClock(run), environmentOf(run), run.folder() / "out.txt",
               run.folder() / "err.txt");
  return waitForRomMode(run);
}

// The gauge out of ROM mode with the image in its data flash.
void expectWholeGauge(const ScriptedRun& run) {
  std::string error;
  const auto state = run.stateAfter(error);
  ASSERT_TRUE(state) << error;
  EXPECT_FALSE(state->romMode);
  EXPECT_EQ(test::Image(state->dataFlash.begin(), state->dataFlash.end()), test::image130());
}

struct SignalCase {
  const char* name;
  int signal;
};

void PrintTo(const SignalCase& signalCase, std::ostream* out) { *out << signalCase.name; }

class HeldSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HeldSignal, WaitsForTheRomModeExitThenEndsWith128PlusItsNumber) {
  const int signal = GetParam().signal;
  ScriptedRun run;
  std::optional<test::Child> tool;
  ASSERT_TRUE(startInRomMode(run, tool));
  // kill(2) from this process, as another user's tool or the system would send it.
  tool->send(signal);
  const int status = tool->wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  expectWholeGauge(run);
  EXPECT_NE(test::readText(run.folder() / "err.txt").find("the update first leaves ROM mode"),
            std::string::npos);
  EXPECT_EQ(run.report()["exit_status"], 128 + signal);
  EXPECT_EQ(run.report()["outcome"], "interrupted");
  EXPECT_EQ(test::runDocumentMismatches(run.report()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGUSR2", SIGUSR2}, SignalCase{"SIGALRM", SIGALRM},
                                           SignalCase{"SIGPWR", SIGPWR},
                                           SignalCase{"SIGRTMIN_2", SIGRTMIN + 2},
                                           SignalCase{"SIGSEGV", SIGSEGV}),
                         [](const auto& signalCase) { return std::string(signalCase.param.name); });

// With a signal held, the exit status is the update's own: 1 when it failed, whatever boxes came
// before the tap; 128 + N when the battery was programmed and left ROM mode.
TEST(HeldSignalStatus, IsTheUpdatesOwnNotTheBoxesShown) {
  struct Case {
    const char* name;
    bool rowRefused;
    bool outsideMessageFirst;
    int status;
  };
  const std::vector<Case> cases = {
      {"a row refused after the signal", true, false, 1},
      {"a User Clicked OK box before the tap", false, true, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run;
    if (c.rowRefused) run.state->faults.refuseRows = {5};
    std::vector<std::string> arguments = realClock(run);
    if (c.outsideMessageFirst) {
      // The operator taps once the current has come down, well after the dialog is up.
      run.state->current = std::vector<drivers::sim::CurrentPoint>{{0, 480}, {6000, 30}};
      arguments.insert(arguments.end(), {"--wait-current", "30"});
    }
    run.writeState();
    test::Child tool(BDU_TOOL, arguments, environmentOf(run), run.folder() / "out.txt",
                     run.folder() / "err.txt");
    if (c.outsideMessageFirst) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      tool.send(SIGUSR1);
    }
    ASSERT_TRUE(waitForRomMode(run));
    tool.send(SIGTERM);
    const int status = tool.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << test::readText(run.folder() / "out.txt");
    // The result says what the battery holds: the failure first, or the image without its
    // confirmation.
    const std::string cause = run.report()["cause"];
    EXPECT_NE(
        cause.find(c.rowRefused ? "the gauge refused data flash row 5; ended by signal 15"
                                : "ended by signal 15 once the battery had left ROM mode: its data flash "
                                  "holds the image \\DFI\\QOV_R5_FW130_MP.dfi"),
        std::string::npos)
        << cause;
    if (c.outsideMessageFirst) {
      EXPECT_NE(test::readText(run.folder() / "out.txt").find("User Clicked OK."), std::string::npos);
      expectWholeGauge(run);
    }
  }
}

// Ctrl-Z at the terminal: a stopped tool would keep the gauge in ROM mode for as long as it stays so.
TEST(JobControlStop, IsIgnoredInRomModeAndTheUpdateSucceeds) {
  ScriptedRun run;
  std::optional<test::Child> tool;
  ASSERT_TRUE(startInRomMode(run, tool));
  tool->send(SIGTSTP);
  const auto status = tool->waitFor(test::kRealClockUpdateHang);
  ASSERT_TRUE(status) << "still not ended: stopped in ROM mode";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << test::readText(run.folder() / "out.txt");
  expectWholeGauge(run);
  EXPECT_TRUE(test::endedInSuccess(run.report()));
}

// `battery-dfi-update ... | head -n 1`: the reader goes away while the gauge is in ROM mode.
TEST(ClosedOutput, IsAnOutputErrorAndTheUpdateGoesOn) {
  ScriptedRun run;
  run.writeState();
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  test::Child tool(BDU_TOOL, realClock(run), {"HOME=" + run.folder().string()},
                   {{STDOUT_FILENO, {}, ends[1]}, {STDERR_FILENO, run.folder() / "err.txt"}});
  ::close(ends[1]);

  // Read until the progress bar says ROM mode, then go away.
  std::string seen;
  char buffer[256];
  while (seen.find("progress: 8/50") == std::string::npos) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    ASSERT_GT(got, 0) << seen;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  const int status = tool.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  expectWholeGauge(run);
}

// A second instance while the first is in ROM mode: on the same gauge and folder, the same gauge
// (by its name or through a link) and another folder, the same folder and another gauge. Each
// stops at once; the first succeeds.
TEST(SecondInstance, StopsAtOnceAndTheFirstStillSucceeds) {
  ScriptedRun first;
  std::optional<test::Child> tool;
  ASSERT_TRUE(startInRomMode(first, tool));

  ScriptedRun other;
  const auto replaced = [](std::vector<std::string> arguments, const std::string& option,
                           const std::string& value) {
    *(std::find(arguments.begin(), arguments.end(), option) + 1) = value;
    return arguments;
  };
  const auto link = other.folder() / "gauge-link.json";
  std::filesystem::create_symlink(first.statePath(), link);
  const std::string inUse = " is in use by process " + std::to_string(tool->pid()) + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"the same gauge and folder", first.arguments({"--report", (other.folder() / "r1.json").string()}),
       "the emulated gauge " + first.statePath().string() + inUse},
      {"the same gauge", replaced(other.arguments(), "--sim-state", first.statePath().string()),
       "the emulated gauge " + first.statePath().string() + inUse},
      {"the same gauge named through a link", replaced(other.arguments(), "--sim-state", link.string()),
       "the emulated gauge " + link.string() + inUse},
      {"the same folder", replaced(other.arguments(), "--root", first.root().string()),
       "the device folder " + (first.root() / "DFI").string() + inUse},
  };
  for (const auto& c : cases) {
    const auto err = other.folder() / "err.txt";
    const int status =
        test::runChild(BDU_TOOL, c.arguments, environmentOf(other), other.folder() / "out.txt", err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.name;
    EXPECT_EQ(test::readText(err), "battery-dfi-update: " + c.says) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(other.statePath()));

  const int status = tool->wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::readText(first.folder() / "out.txt");
  expectWholeGauge(first);
  EXPECT_TRUE(test::endedInSuccess(first.report()));
}

}  // namespace
