// The built tool as a process: its exit status and the signal that reaches its dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/app/tool_run.h"

extern char** environ;

namespace {

class Process {
 public:
  // `environment`: NAME=value entries, or null for the test's own.
  Process(std::vector<std::string> arguments, const std::filesystem::path& output,
          std::vector<std::string>* environment = nullptr) {
    arguments.insert(arguments.begin(), BDU_TOOL);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> envp;
    if (environment != nullptr) {
      for (auto& entry : *environment) envp.push_back(entry.data());
      envp.push_back(nullptr);
    }
    EXPECT_EQ(
        posix_spawn(&pid_, BDU_TOOL, &actions, nullptr, argv.data(), environment ? envp.data() : environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  void send(int signal) const { kill(pid_, signal); }

  int wait() const {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ToolProcess, ExitStatusSaysHowTheRunEnded) {
  for (const auto& [extra, expected] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"--wait-current", "30"}, 0}, {{}, 1}, {{"--clock", "sometimes"}, 2}}) {
    test::ToolRun run;
    const auto output = run.folder.path() / "output";
    EXPECT_EQ(Process(run.arguments(extra), output).wait(), expected) << contents(output);
  }
}

TEST(ToolProcess, TheTraceReachesStandardErrorOnlyWhenAskedFor) {
  for (const bool verbose : {false, true}) {
    test::ToolRun run;
    const auto output = run.folder.path() / "output";
    std::vector<std::string> arguments{"--bus",          "sim",
                                       "--operator",     "auto",
                                       "--clock",        "virtual",
                                       "--root",         run.root().string(),
                                       "--config",       run.config().string(),
                                       "--sim-state",    run.state().string(),
                                       "--wait-current", "30"};
    if (verbose) arguments.push_back("-v");
    EXPECT_EQ(Process(arguments, output).wait(), 0) << contents(output);
    EXPECT_EQ(contents(output).find(" Dll write ") != std::string::npos, verbose) << contents(output);
  }
}

TEST(ToolProcess, APersonWithoutADisplayIsToldBeforeAnythingStarts) {
  test::ToolRun run;
  const auto output = run.folder.path() / "output";
  std::vector<std::string> environment{"HOME=" + run.folder.path().string()};
  Process tool({"--bus", "sim", "--root", run.root().string(), "--config", run.config().string(),
                "--sim-state", run.state().string()},
               output, &environment);
  EXPECT_EQ(tool.wait(), 2);
  EXPECT_TRUE(contents(output).starts_with("battery-dfi-update: no display for the dialog"))
      << contents(output);
  EXPECT_FALSE(std::filesystem::exists(run.state()));
}

TEST(ToolProcess, ADisplayThatDoesNotAnswerIsARefusalInOneLine) {
  // Without the dialog module the tool refuses a person before it looks for a display.
  if (!BDU_QT_DIALOG) GTEST_SKIP() << "built without the Qt dialog";
  if (std::filesystem::exists("/tmp/.X11-unix/X55")) GTEST_SKIP() << "an X server runs on :55";
  test::ToolRun run;
  const auto output = run.folder.path() / "output";
  std::vector<std::string> environment{"HOME=" + run.folder.path().string(), "DISPLAY=:55"};
  Process tool({"--root", run.root().string(), "--config", run.config().string(), "--bus", "sim",
                "--sim-state", run.state().string()},
               output, &environment);
  EXPECT_EQ(tool.wait(), 2);
  const std::string said = contents(output);
  EXPECT_TRUE(said.starts_with("battery-dfi-update: the X display :55 does not answer; use --operator auto"))
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(std::filesystem::exists(run.state()));
}

TEST(ToolProcess, SigusrOneReachesTheDialogAsItsOutsideMessage) {
  test::ToolRun run;
  run.writeState(R"({"current_mA": 500})");
  const auto output = run.folder.path() / "output";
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

}  // namespace
