/*
 * Starts a program with posix_spawnp and collects its wait status. The constructor that takes
 * output paths turns them into descriptors and hands them to the other one, which makes a spawn
 * file action of each. wait and waitFor both keep the status in status_ when they reap the child,
 * so later calls return it without asking the system again, and the destructor knows whether there
 * is still something to end.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/c_strings.h"

extern char** environ;

namespace test {

namespace {

std::vector<Child::Descriptor> outputsTo(const std::filesystem::path& out, const std::filesystem::path& err,
                                         int inheritFd) {
  // One open file for both where they are one, so that neither writes over the other.
  std::vector<Child::Descriptor> descriptors{{STDOUT_FILENO, out}, {STDERR_FILENO, err, STDOUT_FILENO}};
  // The empty file selects the dup2 branch in the constructor. A copy made by dup2 does not carry
  // the close-on-exec flag, so it survives into the program.
  if (inheritFd >= 0) descriptors.push_back({3, {}, inheritFd});
  return descriptors;
}

}  // namespace

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::filesystem::path& out,
             const std::filesystem::path& err, int inheritFd)
    : Child(program, arguments, environment, outputsTo(out, err, inheritFd)) {}

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::vector<Descriptor>& descriptors) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = environment;
  auto argPointers = pointers(argv);
  auto envPointers = pointers(envp);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in list order, so `from` may name a descriptor set by an
  // earlier entry. With an empty `err`, 1 is opened on `out` first and 2 then becomes a copy of
  // it, sharing one file offset.
  for (const Descriptor& descriptor : descriptors) {
    if (!descriptor.file.empty())
      posix_spawn_file_actions_addopen(&actions, descriptor.fd, descriptor.file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else if (descriptor.from >= 0)
      posix_spawn_file_actions_adddup2(&actions, descriptor.from, descriptor.fd);
    else
      posix_spawn_file_actions_addclose(&actions, descriptor.fd);
  }
  const int failed =
      posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno. Throwing here also means the
  // destructor does not run, so no signal is sent to a pid that was never filled in.
  if (failed != 0)
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(failed));
}

Child::~Child() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (status_) return;
  send(SIGTERM);
  if (!waitFor(std::chrono::seconds(5))) {
    // SIGKILL cannot be caught or ignored, so the wait that follows ends and leaves no zombie
    // behind.
    send(SIGKILL);
    wait();
  }
}

void Child::send(int signal) const { ::kill(pid_, signal); }

int Child::wait() {
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) {
      status_ = status;
    } else if (errno != EINTR) {
      throw std::runtime_error(std::string("cannot wait for a child: ") + std::strerror(errno));
    }
  }
  return *status_;
}

std::optional<int> Child::waitFor(std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    // The deadline is checked after waitpid, so even a limit of zero polls once.
    if (std::chrono::steady_clock::now() >= giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

int runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::filesystem::path& out,
             const std::filesystem::path& err) {
  return Child(program, arguments, environment, out, err).wait();
}

int exitStatusOf(int waitStatus) {
  // Exit status 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace test
