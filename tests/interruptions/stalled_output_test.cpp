// A reader that stops reading, as a careless or a hostile operator leaves one: a FIFO whose reader
// went quiet, a full pipe, a terminal stopped with Ctrl-S, a file on a share that hangs. The update still
// ends and programs the battery on the real clock, the output is said to be incomplete, and a held signal
// still ends the run after the ROM-mode exit. Its pace against a healthy run's is printed, not bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/hang_bounds.h"
#include "tests/support/scripted_run.h"

namespace {

using test::ScriptedRun;
using Clock = std::chrono::steady_clock;

constexpr int kSmallPipe = 4096;

// A pipe whose reader takes nothing: made small and filled before the tool starts.
struct StuckPipe {
  int read = -1;
  int write = -1;
  StuckPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    read = ends[0];
    write = ends[1];
    fill(write);
  }
  ~StuckPipe() {
    ::close(read);
    ::close(write);
  }
  static void fill(int fd) {
    ::fcntl(fd, F_SETPIPE_SZ, kSmallPipe);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::string block(kSmallPipe, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
  }
};

// What one stalled run needs: its arguments changed, the descriptors the tool starts with, and
// what is kept open meanwhile.
struct Stall {
  std::vector<std::string> extra;
  std::vector<test::Child::Descriptor> descriptors;
  std::vector<std::shared_ptr<void>> held;
  std::vector<std::string> environment;
  // The file to compare with the healthy run's: the bus log, or the trace when the bus log stalls.
  bool compareTrace = false;
};

struct Case {
  const char* name;
  std::function<Stall(const ScriptedRun&)> stall;
  // What the tool says of the stalled output, and on which of its files.
  std::string says;
  bool saidOnOutput;
};

// A FIFO in the run's folder, its reader open and silent, its pipe made small.
std::string quietFifo(const ScriptedRun& run, Stall& stall, bool filled) {
  const auto path = run.folder() / "quiet.fifo";
  ::mkfifo(path.c_str(), 0600);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  stall.held.push_back(std::shared_ptr<void>(nullptr, [reader](void*) { ::close(reader); }));
  ::fcntl(reader, F_SETPIPE_SZ, kSmallPipe);
  if (filled) {
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    StuckPipe::fill(writer);
    stall.held.push_back(std::shared_ptr<void>(nullptr, [writer](void*) { ::close(writer); }));
  }
  return path.string();
}

// Every write to `file` waits 10 s, as on a share that hangs: the whole update would take hours.
void onAStalledDisk(Stall& stall, const std::filesystem::path& file) {
  stall.environment = {BDU_SLOW_WRITES, "BDU_SLOW_FILE=" + file.string(), "BDU_SLOW_SECONDS=10"};
}

std::vector<std::string> replaced(std::vector<std::string> arguments, const std::string& option,
                                  const std::string& value) {
  *(std::find(arguments.begin(), arguments.end(), option) + 1) = value;
  return arguments;
}

struct Ran {
  int status = -1;
  // From the gauge leaving ROM mode to the tool's end, for a run sent SIGTERM in ROM mode.
  std::optional<double> secondsAfterRomMode;
};

bool romMode(const ScriptedRun& run) {
  std::string error;
  const auto state = run.stateAfter(error);
  return state && state->romMode;
}

// Its exit status; -1 for a tool still waiting for a reader long after its update would have ended.
int ended(test::Child& tool) {
  const auto status = tool.waitFor(test::kRealClockUpdateHang);
  return status ? test::exitStatusOf(*status) : -1;
}

// Runs the tool; with `terminate`, sends SIGTERM once the gauge is in ROM mode and times the end
// from the ROM-mode exit.
Ran runTool(const ScriptedRun& run, const std::vector<std::string>& arguments, const Stall& stall,
            bool terminate) {
  auto descriptors = stall.descriptors;
  descriptors.insert(descriptors.begin(), {STDIN_FILENO, "/dev/null"});
  auto environment = stall.environment;
  environment.push_back("HOME=" + run.folder().string());
  test::Child tool(BDU_TOOL, arguments, environment, descriptors);
  Ran ran;
  if (terminate) {
    const auto giveUp = Clock::now() + test::kRealClockUpdateHang;
    while (!romMode(run) && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tool.send(SIGTERM);
    while (romMode(run) && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto left = Clock::now();
    ran.status = ended(tool);
    ran.secondsAfterRomMode = std::chrono::duration<double>(Clock::now() - left).count();
  } else {
    ran.status = ended(tool);
  }
  return ran;
}

std::vector<test::Child::Descriptor> toFiles(const ScriptedRun& run) {
  return {{STDOUT_FILENO, run.folder() / "out.txt"}, {STDERR_FILENO, run.folder() / "err.txt"}};
}

TEST(StalledOutput, TheUpdateEndsWholeAndTheOutputIsSaidIncomplete) {
  const std::vector<Case> cases = {
      {"a trace FIFO whose reader stopped",
       [](const ScriptedRun& run) {
         Stall stall;
         stall.extra = {"--trace", quietFifo(run, stall, false)};
         stall.descriptors = toFiles(run);
         return stall;
       },
       "quiet.fifo: the trace is incomplete: its reader stopped taking it", false},
      {"a bus log on a full pipe",
       [](const ScriptedRun& run) {
         Stall stall;
         stall.extra = {"--bus-log", quietFifo(run, stall, true)};
         stall.descriptors = toFiles(run);
         stall.compareTrace = true;
         return stall;
       },
       "quiet.fifo: the bus log is incomplete: its reader stopped taking it", false},
      {"-v on a terminal nobody reads",
       [](const ScriptedRun& run) {
         Stall stall;
         int master = -1;
         int slave = -1;
         ::openpty(&master, &slave, nullptr, nullptr, nullptr);
         // Ctrl-S, as typed at the terminal: its output stops.
         [[maybe_unused]] const ssize_t typed = ::write(master, "\x13", 1);
         stall.held.push_back(std::shared_ptr<void>(nullptr, [master, slave](void*) {
           ::close(master);
           ::close(slave);
         }));
         stall.extra = {"-v"};
         stall.descriptors = {{STDOUT_FILENO, run.folder() / "out.txt"}, {STDERR_FILENO, {}, slave}};
         return stall;
       },
       "standard error is incomplete: its reader stopped taking it", true},
      {"standard output on a full pipe",
       [](const ScriptedRun& run) {
         Stall stall;
         auto pipe = std::make_shared<StuckPipe>();
         stall.held.push_back(pipe);
         stall.descriptors = {{STDOUT_FILENO, {}, pipe->write}, {STDERR_FILENO, run.folder() / "err.txt"}};
         return stall;
       },
       "standard output is incomplete: its reader stopped taking it", false},
      {"a trace file on a disk that stalls",
       [](const ScriptedRun& run) {
         Stall stall;
         stall.extra = {"--trace", (run.folder() / "slow.trace").string()};
         stall.descriptors = toFiles(run);
         onAStalledDisk(stall, run.folder() / "slow.trace");
         return stall;
       },
       "slow.trace: the trace is incomplete: the file was too slow to take it", false},
      {"a bus log file on a disk that stalls",
       [](const ScriptedRun& run) {
         Stall stall;
         stall.extra = {"--bus-log", (run.folder() / "slow.log").string()};
         stall.descriptors = toFiles(run);
         stall.compareTrace = true;
         onAStalledDisk(stall, run.folder() / "slow.log");
         return stall;
       },
       "slow.log: the bus log is incomplete: the file was too slow to take it", false},
      {"-v on a file on a disk that stalls",
       [](const ScriptedRun& run) {
         Stall stall;
         stall.extra = {"-v"};
         stall.descriptors = toFiles(run);
         onAStalledDisk(stall, run.folder() / "err.txt");
         return stall;
       },
       "standard error is incomplete: the file was too slow to take it", true},
      {"standard output on a file on a disk that stalls",
       [](const ScriptedRun& run) {
         Stall stall;
         stall.descriptors = toFiles(run);
         onAStalledDisk(stall, run.folder() / "out.txt");
         return stall;
       },
       "standard output is incomplete: the file was too slow to take it", false},
  };

  // Every run at once, each on a gauge and a folder of its own: the healthy one, then each stall
  // left to end by itself and sent SIGTERM in ROM mode.
  ScriptedRun healthy;
  healthy.writeState();
  std::vector<std::unique_ptr<ScriptedRun>> runs;
  std::vector<Stall> stalls;
  std::vector<std::thread> threads;
  std::vector<Ran> ran(2 * cases.size() + 1);
  threads.emplace_back([&] {
    Stall none;
    none.descriptors = toFiles(healthy);
    ran[0] = runTool(healthy, healthy.arguments({"--clock", "real"}), none, false);
  });
  for (std::size_t i = 0; i < 2 * cases.size(); ++i) {
    runs.push_back(std::make_unique<ScriptedRun>());
    runs.back()->writeState();
    stalls.push_back(cases[i / 2].stall(*runs.back()));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto arguments = runs[i]->arguments({"--clock", "real"});
    const auto& extra = stalls[i].extra;
    if (!extra.empty() && (extra[0] == "--trace" || extra[0] == "--bus-log"))
      arguments = replaced(arguments, extra[0], extra[1]);
    else
      arguments.insert(arguments.end(), extra.begin(), extra.end());
    threads.emplace_back(
        [&, i, arguments] { ran[i + 1] = runTool(*runs[i], arguments, stalls[i], i % 2 == 1); });
  }
  for (auto& thread : threads) thread.join();

  ASSERT_EQ(ran[0].status, 0) << test::readText(healthy.folder() / "out.txt");
  const double healthySeconds = healthy.report()["timings"]["clock_seconds"].get<double>();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i / 2];
    const ScriptedRun& run = *runs[i];
    const bool terminated = i % 2 == 1;
    SCOPED_TRACE(std::string(c.name) + (terminated ? ", SIGTERM in ROM mode" : ""));
    const std::string said = test::readText(run.folder() / (c.saidOnOutput ? "out.txt" : "err.txt"));
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    std::string error;
    const auto state = run.stateAfter(error);
    ASSERT_TRUE(state) << error;
    EXPECT_FALSE(state->romMode);
    if (terminated) {
      EXPECT_EQ(ran[i + 1].status, 128 + SIGTERM);
      ASSERT_TRUE(ran[i + 1].secondsAfterRomMode);
      // The tool's grace is 0.8 s; a loaded machine's own delays come on top of it.
      std::printf("%s: ended %.2f s after the ROM-mode exit\n", c.name, *ran[i + 1].secondsAfterRomMode);
      continue;
    }
    EXPECT_EQ(ran[i + 1].status, 3);
    EXPECT_EQ(test::Image(state->dataFlash.begin(), state->dataFlash.end()), test::image130());
    if (stalls[i].compareTrace)
      EXPECT_EQ(run.trace(), healthy.trace());
    else
      EXPECT_EQ(run.busLog(), healthy.busLog());
    const double seconds = run.report()["timings"]["clock_seconds"].get<double>();
    std::printf("%s: %.2f s of clock time, the healthy run %.2f s\n", c.name, seconds, healthySeconds);
  }
}

}  // namespace
