#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A program the test started (by path, or by name through PATH) with `arguments` and only
// `environment` (NAME=value entries), its standard output to `out` and its standard error to `err`,
// or to `out` as well where `err` is empty. `inheritFd` stays open in it as descriptor 3. Ended
// with SIGTERM, then SIGKILL, unless it has ended by itself.
class Child {
 public:
  // What the child's descriptor `fd` is, in order: `file` made anew for writing, else the
  // descriptor `from` (the child's own, as the ones before left it), else closed.
  struct Descriptor {
    int fd;
    std::filesystem::path file = {};
    int from = -1;
  };

  Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment, const std::filesystem::path& out,
        const std::filesystem::path& err = {}, int inheritFd = -1);
  Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment, const std::vector<Descriptor>& descriptors);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  void send(int signal) const;
  // Its wait status, once it has ended.
  int wait();
  // Its wait status, once it has ended within `limit`.
  std::optional<int> waitFor(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Starts a child as Child does and returns its wait status once it has ended.
int runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::filesystem::path& out,
             const std::filesystem::path& err = {});

// A wait status as a shell tells it: the exit status, or 128 + N for signal N.
int exitStatusOf(int waitStatus);

// This process's own environment, as NAME=value entries.
std::vector<std::string> currentEnvironment();

}  // namespace test
