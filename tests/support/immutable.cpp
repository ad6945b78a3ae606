/*
 * Sets the immutable attribute by running chattr through the shell and clears it again on
 * destruction. Whatever prevents it is kept in refusal_, which set() tests, so the destructor only
 * undoes a change that was made.
 */
#include "tests/support/immutable.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace test {

namespace {

// Inside single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string quoted(const std::filesystem::path& path) {
  std::string text = "'";
  for (const char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// Runs chattr as root; empty on success, else what it said.
std::string chattr(const std::string& change, const std::filesystem::path& path) {
  // sudo -n fails instead of asking for a password, and 2>&1 brings error messages into the pipe,
  // which carries only standard output.
  const std::string command =
      std::string(::geteuid() == 0 ? "" : "sudo -n ") + "chattr " + change + " " + quoted(path) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "chattr could not be started";
  std::string said;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) said += chunk.data();
  const int status = ::pclose(pipe);
  if (status == 0) return {};
  return said.empty() ? "chattr " + change + " failed" : said;
}

}  // namespace

Immutable::Immutable(std::filesystem::path path) : path_(std::move(path)) {
  if (::geteuid() != 0 && std::system("sudo -n true >/dev/null 2>&1") != 0) {
    refusal_ = "the immutable attribute needs root, and sudo -n was refused";
    return;
  }
  if (std::string said = chattr("+i", path_); !said.empty()) refusal_ = "chattr +i: " + said;
}

Immutable::~Immutable() {
  if (set()) chattr("-i", path_);
}

}  // namespace test
