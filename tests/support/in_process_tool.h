#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test {

struct ToolOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the whole program in this process with exactly these arguments (no program name) and
// environment variables; `noSystemSettings` stands for the system settings file, so none is read,
// and `systemLog` for the system logger's socket.
ToolOutcome runToolInProcess(std::vector<std::string> arguments,
                             const std::map<std::string, std::string>& variables,
                             const std::filesystem::path& noSystemSettings,
                             const std::filesystem::path& systemLog, bool terminal = false);

}  // namespace test
