#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/environment.h"
#include "tests/support/in_process_tool.h"
#include "tests/support/log_socket.h"
#include "tests/support/temp_dir.h"

namespace test {

// A fresh device root (a copy of the sample folder), a settings file and an emulated gauge's state
// in a scratch folder; runs the tool in-process on the virtual clock with the scripted operator.
class ToolRun {
 public:
  using Result = ToolOutcome;

  ToolRun();

  std::filesystem::path root() const { return folder.path() / "root"; }
  std::filesystem::path config() const { return folder.path() / "config"; }
  std::filesystem::path state() const { return folder.path() / "state" / "sim-gauge.json"; }
  std::filesystem::path trace() const { return folder.path() / "trace.log"; }

  void writeSettings(const std::string& text) const;
  void writeState(const std::string& json) const;
  // The usual arguments for a scripted run, then `extra`.
  std::vector<std::string> arguments(const std::vector<std::string>& extra) const;
  Result run(const std::vector<std::string>& extra);
  // Exactly these arguments.
  Result runExactly(std::vector<std::string> arguments);

  TempDir folder;
  // The system logger each run writes to.
  LogSocket systemLog{folder.path() / "log.sock"};
  std::map<std::string, std::string> variables;
  bool terminal = false;
};

}  // namespace test
