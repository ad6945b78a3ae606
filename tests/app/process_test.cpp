// The built tool as a process: its exit status and the signal that reaches its dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/linux/unique_fd.h"
#include "tests/support/c_strings.h"
#include "tests/support/child_process.h"
#include "tests/support/run_document_schema.h"
#include "tests/support/scripted_run.h"

namespace {

// The built tool, its standard output and error to `output`; the test's own environment unless
// another is given.
class Process {
 public:
  Process(const std::vector<std::string>& arguments, const std::filesystem::path& output,
          const std::vector<std::string>& environment = test::currentEnvironment())
      : child_(BDU_TOOL, arguments, environment, output) {}

  void send(int signal) const { child_.send(signal); }
  int wait() { return test::exitStatusOf(child_.wait()); }

 private:
  test::Child child_;
};

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ToolProcess, ExitStatusSaysHowTheRunEnded) {
  for (const auto& [extra, expected] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"--wait-current", "30"}, 0}, {{}, 1}, {{"--clock", "sometimes"}, 2}}) {
    test::ScriptedRun run{test::kAsShipped};
    const auto output = run.folder() / "output";
    EXPECT_EQ(Process(run.arguments(extra), output).wait(), expected) << contents(output);
  }
}

TEST(ToolProcess, TheTraceReachesStandardErrorOnlyWhenAskedFor) {
  for (const bool verbose : {false, true}) {
    test::ScriptedRun run{test::kAsShipped};
    const auto output = run.folder() / "output";
    std::vector<std::string> arguments{"--bus",          "sim",
                                       "--operator",     "auto",
                                       "--clock",        "virtual",
                                       "--root",         run.root().string(),
                                       "--config",       run.config().string(),
                                       "--sim-state",    run.statePath().string(),
                                       "--wait-current", "30"};
    if (verbose) arguments.push_back("-v");
    EXPECT_EQ(Process(arguments, output).wait(), 0) << contents(output);
    EXPECT_EQ(contents(output).find(" Dll write ") != std::string::npos, verbose) << contents(output);
  }
}

TEST(ToolProcess, APersonWithoutADisplayIsToldBeforeAnythingStarts) {
  test::ScriptedRun run{test::kAsShipped};
  const auto output = run.folder() / "output";
  std::vector<std::string> environment{"HOME=" + run.folder().string()};
  Process tool({"--bus", "sim", "--root", run.root().string(), "--config", run.config().string(),
                "--sim-state", run.statePath().string()},
               output, environment);
  EXPECT_EQ(tool.wait(), 2);
  EXPECT_TRUE(contents(output).starts_with("battery-dfi-update: no display for the dialog"))
      << contents(output);
  EXPECT_FALSE(std::filesystem::exists(run.statePath()));
}

TEST(ToolProcess, ADisplayThatDoesNotAnswerIsARefusalInOneLine) {
  // Without the dialog module the tool refuses a person before it looks for a display.
  if (!BDU_QT_DIALOG) GTEST_SKIP() << "built without the Qt dialog";
  if (std::filesystem::exists("/tmp/.X11-unix/X55")) GTEST_SKIP() << "an X server runs on :55";
  test::ScriptedRun run{test::kAsShipped};
  const auto output = run.folder() / "output";
  std::vector<std::string> environment{"HOME=" + run.folder().string(), "DISPLAY=:55"};
  Process tool({"--root", run.root().string(), "--config", run.config().string(), "--bus", "sim",
                "--sim-state", run.statePath().string()},
               output, environment);
  EXPECT_EQ(tool.wait(), 2);
  const std::string said = contents(output);
  EXPECT_TRUE(said.starts_with("battery-dfi-update: the X display :55 does not answer; use --operator auto"))
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(std::filesystem::exists(run.statePath()));
}

// A socket that takes connections and never answers: a display server that hangs.
class SilentSocket {
 public:
  // At `path`, or in the abstract namespace where `path` starts with '@'.
  explicit SilentSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (path.starts_with('@')) address.sun_path[0] = '\0';
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    listening_ = ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
                 ::listen(fd_.get(), 4) == 0;
  }
  bool listening() const { return listening_; }

 private:
  host::UniqueFd fd_;
  bool listening_ = false;
};

TEST(ToolProcess, ADisplayThatTakesTheConnectionAndNeverAnswersIsARefusalInOneLine) {
  if (!BDU_QT_DIALOG) GTEST_SKIP() << "built without the Qt dialog";
  test::ScriptedRun run{test::kAsShipped};
  // X clients on Linux reach ":N" through the abstract socket first.
  std::optional<SilentSocket> x;
  int number = 150;
  for (; number < 200; ++number) {
    if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
    if (x.emplace("@/tmp/.X11-unix/X" + std::to_string(number)).listening()) break;
  }
  ASSERT_TRUE(x && x->listening()) << "no free X display number";
  const auto wayland = run.folder() / "wayland-0";
  SilentSocket compositor(wayland.string());
  ASSERT_TRUE(compositor.listening());
  const std::string display = ":" + std::to_string(number);
  struct Case {
    std::vector<std::string> environment;
    std::string says;
  };
  for (const auto& c : {Case{{"DISPLAY=" + display}, "the X display " + display + " does not answer"},
                        Case{{"WAYLAND_DISPLAY=" + wayland.string(), "QT_QPA_PLATFORM=wayland"},
                             "the Wayland display " + wayland.string() + " does not answer"}}) {
    SCOPED_TRACE(c.says);
    const auto output = run.folder() / "output";
    auto environment = c.environment;
    environment.push_back("HOME=" + run.folder().string());
    Process tool({"--root", run.root().string(), "--config", run.config().string(), "--bus", "sim",
                  "--sim-state", run.statePath().string()},
                 output, environment);
    EXPECT_EQ(tool.wait(), 2);
    const std::string said = contents(output);
    EXPECT_TRUE(said.starts_with("battery-dfi-update: " + c.says + "; use --operator auto")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(std::filesystem::exists(run.statePath()));
  }
}

TEST(ToolProcess, SigusrOneReachesTheDialogAsItsOutsideMessage) {
  test::ScriptedRun run{test::kAsShipped};
  run.writeState(R"({"current_mA": 500})");
  const auto output = run.folder() / "output";
  auto arguments = run.arguments({"--clock", "real", "--wait-current", "2"});
  Process tool(arguments, output);
  // The first readout says the dialog is up and serving its messages; the operator then waits 2 s.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (contents(output).find("waiting up to") == std::string::npos &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  tool.send(SIGUSR1);
  EXPECT_EQ(tool.wait(), 1);
  EXPECT_NE(contents(output).find("box: [Notification Callback] User Clicked OK.\n"), std::string::npos)
      << contents(output);
}

// A non-dumpable process's /proc files belong to root: another user reads them through sudo.
std::optional<std::string> contentsAsRoot(const std::string& file) {
  if (::geteuid() == 0) return contents(file);
  FILE* pipe = ::popen(("sudo -n cat '" + file + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string read;
  std::array<char, 4096> chunk{};
  for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
    read.append(chunk.data(), got);
  if (::pclose(pipe) != 0) return std::nullopt;
  return read;
}

// Another process of the same user could read a dumpable process's memory and its environment
// block: the key given in the environment is wiped once read, and the tool is not dumpable.
TEST(ToolProcess, TheRunningToolIsNotDumpableAndItsEnvironmentNoLongerHoldsTheKey) {
  test::ScriptedRun run{test::kAsShipped};
  run.writeSettings("");
  run.writeState(R"({"current_mA": 500, "full_access_key": ["0xd4b7", "0x61e9"]})");
  // Root may read any process's files, so the tool runs as an ordinary user: the owner of its
  // /proc files then tells whether it is dumpable.
  const uid_t user = ::getuid() == 0 ? 65534 : ::getuid();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.folder()))
    ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0);
  ASSERT_EQ(::chown(run.folder().c_str(), user, user), 0);
  const auto output = run.folder() / "output";
  auto arguments = run.arguments({"--clock", "real", "--wait-current", "20"});
  arguments.insert(arguments.begin(), BDU_TOOL);
  std::vector<std::string> environment{"HOME=" + run.folder().string(),
                                       "BATTERY_DFI_FULL_ACCESS_KEY=0xD4B7 0x61E9"};
  std::vector<char*> argv = test::pointers(arguments);
  std::vector<char*> envp = test::pointers(environment);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(126);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execve(BDU_TOOL, argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  // The first readout: options and key are read, and the operator now waits for the current.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (contents(output).find("current: ") == std::string::npos && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto environ = contentsAsRoot(proc + "/environ");
  const std::string limits = contents(proc + "/limits");
  struct stat status {};
  const int looked = ::stat((proc + "/environ").c_str(), &status);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_NE(contents(output).find("current: "), std::string::npos) << contents(output);
  ASSERT_EQ(looked, 0);
  EXPECT_EQ(status.st_uid, 0u) << "a dumpable process's files belong to its user";
  EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos) << limits;
  if (!environ) GTEST_SKIP() << "the tool's environment block is root's to read, and sudo -n was refused";
  EXPECT_NE(environ->find("HOME="), std::string::npos) << "the environment block was not read";
#ifndef BDU_TOOL_EMULATED
  // Under a user-mode emulator /proc shows the emulator's own block, which the tool cannot reach.
  EXPECT_EQ(environ->find("D4B7"), std::string::npos);
  EXPECT_EQ(environ->find("61E9"), std::string::npos);
#endif
}

// `battery-dfi-update ... >&- 2>&-`: what the tool says goes nowhere, never into a file it opens,
// and the run, which had something to say, ends in 3.
TEST(ToolProcess, WithStandardStreamsClosedNoFileOfTheRunHoldsWhatTheToolSays) {
  test::ScriptedRun run;
  run.writeState();
  test::Child tool(BDU_TOOL, run.arguments({"--wait-current", "30"}), {"HOME=" + run.folder().string()},
                   {{STDIN_FILENO}, {STDOUT_FILENO}, {STDERR_FILENO}});
  const int status = tool.wait();
  EXPECT_EQ(test::exitStatusOf(status), 3);
  EXPECT_TRUE(test::endedInSuccess(run.report()));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.folder())) {
    if (!entry.is_regular_file()) continue;
    const std::string text = contents(entry.path());
    for (const char* said : {"result: ", "box: [", "battery-dfi-update: ", "the gauge is emulated"})
      EXPECT_EQ(text.find(said), std::string::npos) << entry.path() << " holds \"" << said << "\"";
  }
}

// `... -v 2>&-` or `... >&-`: a stream closed at start that the run writes to loses what it said
// there; the other stream says so, and a good update ends in 3 as on a full disk.
TEST(ToolProcess, AClosedStandardStreamTheRunWritesToIsSaidLostOnTheOther) {
  struct Case {
    const char* name;
    int closed;
    const char* line;
  };
  for (const Case& c :
       {Case{"standard error closed", STDERR_FILENO,
             "battery-dfi-update: standard error is incomplete: it was closed when the tool started\n"},
        Case{"standard output closed", STDOUT_FILENO,
             "battery-dfi-update: standard output is incomplete: it was closed when the tool started\n"}}) {
    SCOPED_TRACE(c.name);
    test::ScriptedRun run{test::kAsShipped};
    run.writeState(R"({"current_mA": 30})");
    const auto said = run.folder() / "said";
    const int open = c.closed == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO;
    test::Child tool(BDU_TOOL, run.arguments({"-v"}), test::currentEnvironment(),
                     {{STDIN_FILENO, "/dev/null"}, {open, said}, {c.closed}});
    EXPECT_EQ(test::exitStatusOf(tool.wait()), 3) << contents(said);
    std::string error;
    const auto state = run.stateAfter(error);
    ASSERT_TRUE(state) << error;
    EXPECT_FALSE(state->romMode);
    EXPECT_EQ(std::string(state->dataFlash.begin(), state->dataFlash.end()),
              contents(run.root() / "DFI" / "QOV_R5_FW130_MP.dfi").substr(0, 1024));
    EXPECT_NE(contents(said).find(c.line), std::string::npos) << contents(said);
  }
}

// `--report LINK` where LINK leads to /proc/self/fd/1, standard output a file: the report is
// written through the link, after what the tool said, and the link stays a link.
TEST(ToolProcess, AReportThroughALinkToStandardOutputIsWrittenThroughIt) {
  test::ScriptedRun run{test::kAsShipped};
  run.writeState(R"({"current_mA": 30})");
  const auto link = run.folder() / "report-link";
  std::filesystem::create_symlink("/proc/self/fd/1", link);
  const auto output = run.folder() / "output";
  test::Child tool(BDU_TOOL, run.arguments({"--report", link.string()}), test::currentEnvironment(), output,
                   run.folder() / "errors");
  EXPECT_EQ(test::exitStatusOf(tool.wait()), 0) << contents(run.folder() / "errors");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), "/proc/self/fd/1");
  const std::string said = contents(output);
  const auto result = said.find("result: the update succeeded");
  const auto report = said.find("{\n  \"schema\": 1,\n  \"event\": \"update\",\n  \"outcome\": \"success\"");
  EXPECT_NE(result, std::string::npos) << said;
  EXPECT_NE(report, std::string::npos) << said;
  EXPECT_LT(result, report) << said;
}

// "--report -": standard output holds the document alone, for a pipe into the line's systems; what
// the run says goes to standard error.
TEST(ToolProcess, AReportOnStandardOutputHasItToItself) {
  test::ScriptedRun run{test::kAsShipped};
  run.writeState(R"({"current_mA": 30})");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--report", "-"}, std::vector<std::string>{"--report", "-", "--check"}}) {
    SCOPED_TRACE(extra.size());
    const auto output = run.folder() / "output";
    test::Child tool(BDU_TOOL, run.arguments(extra), test::currentEnvironment(), output,
                     run.folder() / "errors");
    EXPECT_EQ(test::exitStatusOf(tool.wait()), 0) << contents(run.folder() / "errors");
    const auto document = nlohmann::json::parse(contents(output), nullptr, false);
    EXPECT_EQ(test::runDocumentMismatches(document), "") << contents(output);
    EXPECT_EQ(document["outcome"], "success");
    const std::string said = contents(run.folder() / "errors");
    EXPECT_NE(
        said.find(extra.size() == 2 ? "result: the update succeeded" : "check: an update can start now"),
        std::string::npos)
        << said;
    EXPECT_FALSE(std::filesystem::exists(run.folder() / "-"));
  }
}

// Standard output that takes nothing (a full disk, a closed pipe's like): the update still
// happened, so the run ends in 3, and standard error says why once.
TEST(ToolProcess, AStandardOutputThatLosesWritesEndsAGoodUpdateInThree) {
  test::ScriptedRun run{test::kAsShipped};
  run.writeState(R"({"current_mA": 30})");
  const auto errors = run.folder() / "errors";
  test::Child tool(BDU_TOOL, run.arguments({}), test::currentEnvironment(), "/dev/full", errors);
  EXPECT_EQ(test::exitStatusOf(tool.wait()), 3) << contents(errors);
  const std::string said = contents(errors);
  const std::string line = "battery-dfi-update: standard output is incomplete: No space left on device\n";
  EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once: " << said;
}

// A standard stream on a file the run reads or keeps is refused as any output is: nothing is written
// through it, the refusal is said on the other one, and every file stays as it was.
TEST(ToolProcess, AStandardStreamOnAFileTheRunKeepsIsRefusedAndTheFileUntouched) {
  struct Case {
    const char* name;
    std::string file;  // under the run's folder
    int stream;
    int flags;
  };
  const std::vector<Case> cases = {
      {"standard output over an image", "root/DFI/QOV_R5_FW130_MP.dfi", STDOUT_FILENO, O_RDWR},
      {"standard error appended to SHA256SUMS", "root/DFI/SHA256SUMS", STDERR_FILENO, O_WRONLY | O_APPEND},
      {"standard error appended to a record", "root/DFI/Interrupted/x.rec", STDERR_FILENO,
       O_WRONLY | O_APPEND},
      {"standard output over a marker", "root/DFI/OK_DFI_Download.txt", STDOUT_FILENO, O_WRONLY},
      {"standard output over the emulated gauge's state", "state/sim-gauge.json", STDOUT_FILENO, O_RDWR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedRun run{test::kAsShipped};
    run.writeState(R"({"current_mA": 30})");
    std::filesystem::create_directories(run.dfi("Interrupted"));
    const auto file = run.folder() / c.file;
    if (!std::filesystem::exists(file)) run.writeFile(file, test::sampleImage(5, 100));
    const std::string before = test::readText(file);
    const auto other = run.folder() / "other.txt";
    const host::UniqueFd opened(::open(file.c_str(), c.flags | O_CLOEXEC));
    ASSERT_TRUE(opened);
    std::vector<test::Child::Descriptor> descriptors = {{STDIN_FILENO, "/dev/null"}};
    descriptors.push_back({c.stream, {}, opened.get()});
    descriptors.push_back({c.stream == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO, other});
    test::Child tool(BDU_TOOL, run.arguments(), test::currentEnvironment(), descriptors);
    EXPECT_EQ(test::exitStatusOf(tool.wait()), 2);
    EXPECT_EQ(test::readText(file), before) << "written through";
    EXPECT_NE(test::readText(other).find(
                  std::string(c.stream == STDOUT_FILENO ? "standard output " : "standard error ") +
                  file.string() + ": is "),
              std::string::npos)
        << test::readText(other);
  }
}

// A full file system, made in a mount namespace of the test's own (a full tmpfs over the device
// folder): the check finds no room for the journal, and the update stops before the key.
TEST(ToolProcess, AFullFileSystemIsNoStartForTheCheckAndStopsTheUpdate) {
  if (std::system("unshare --map-root-user --mount true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no user and mount namespace may be made here (a chroot, for one, refuses them)";
  for (const bool check : {true, false}) {
    test::ScriptedRun run{test::kAsShipped};
    run.writeState(R"({"current_mA": 30})");
    const auto output = run.folder() / "output";
    std::vector<std::string> arguments{"--map-root-user",
                                       "--mount",
                                       "sh",
                                       "-c",
                                       "cp -R \"$0\" \"$0.images\" && mount -t tmpfs -o size=12k tmpfs "
                                       "\"$0\" && cp \"$0.images\"/* \"$0\" && "
                                       "{ head -c 1M /dev/zero > \"$0/fill\"; exec \"$@\"; } 2>/dev/null",
                                       (run.root() / "DFI").string(),
                                       BDU_TOOL};
    const auto tool = run.arguments(check ? std::vector<std::string>{"--check"} : std::vector<std::string>{});
    arguments.insert(arguments.end(), tool.begin(), tool.end());
    const int status =
        test::exitStatusOf(test::runChild("unshare", arguments, test::currentEnvironment(), output));
    const std::string said = contents(output);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find(check ? "has no room for the journal and the markers" : " Can't write DFI journal "),
              std::string::npos)
        << said;
  }
}

}  // namespace
