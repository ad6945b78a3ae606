#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace app {

// The options given on the command line, by setting name (sim_state for --sim-state), unchecked.
struct CommandLine {
  std::map<std::string, std::string> values;
  std::optional<std::filesystem::path> config;
  // --check: a read-only look instead of an update.
  bool check = false;
};

// Parses the arguments. --help and --version are answered on `out` (exit status 0); a bad option
// gets one line on `err` (exit status 2). Either way the result is null and `exitStatus` is set.
std::optional<CommandLine> parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                            std::ostream& err, int& exitStatus);

}  // namespace app
