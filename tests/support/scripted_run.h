#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "drivers/sim/sim_state.h"
#include "tests/support/gauge_rig.h"
#include "tests/support/in_process_tool.h"
#include "tests/support/log_socket.h"
#include "tests/support/temp_dir.h"

namespace test {

// Where many short runs are cheapest: memory when the machine has it (the emulated gauge syncs its
// state file to disk after every row), else the temporary folder.
std::filesystem::path fastScratchBase();

// The images a fresh device root holds, made by the test.
Image image127();
Image image130();

// How a fresh run is set up.
struct RunSetup {
  // The device folder holds the shipped examples (with their SHA256SUMS), else the two images
  // the test made.
  bool shippedExamples = false;
  // A state file for a gauge charging at 30 mA, written before each run; else none unless the
  // test writes one, and the tool starts a fresh emulated gauge.
  bool state = true;
  // The bus log and the report are among the usual arguments.
  bool records = true;
  std::filesystem::path base = std::filesystem::temp_directory_path();
};

// The tool as it ships, on its own sample folder, with only the outputs a test asks for.
inline const RunSetup kAsShipped{.shippedExamples = true, .state = false, .records = false};

// One whole run of the tool, in-process, as the scripted operator on the virtual clock: a fresh
// device root, a settings file with the emulated gauge's key and the emulated gauge's state.
class ScriptedRun {
 public:
  using Result = ToolOutcome;

  explicit ScriptedRun(const RunSetup& setup = {});

  std::filesystem::path root() const { return folder_.path() / "root"; }
  std::filesystem::path dfi(const std::string& name) const { return root() / "DFI" / name; }
  std::filesystem::path config() const { return folder_.path() / "config"; }
  std::filesystem::path statePath() const { return folder_.path() / "state" / "sim-gauge.json"; }
  std::filesystem::path tracePath() const { return folder_.path() / "trace.log"; }
  std::filesystem::path busLogPath() const { return folder_.path() / "bus.log"; }
  std::filesystem::path reportPath() const { return folder_.path() / "report.json"; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  // The system logger each run writes to.
  LogSocket& systemLog() { return systemLog_; }

  // The state each run starts from, when one is written before it.
  std::optional<drivers::sim::SimState> state;
  std::map<std::string, std::string> variables;
  // Standard output stands for a terminal.
  bool terminal = false;

  void writeSettings(const std::string& text) const;
  void writeFile(const std::filesystem::path& path, const Image& bytes) const;
  // The state, where there is one, to the state file; `run` does this itself.
  void writeState() const;
  // Exactly this state file, which the runs then start from.
  void writeState(const std::string& json);

  // The usual arguments (operator, clock, root, settings, state, trace, the records where the
  // setup keeps them), then `extra`.
  std::vector<std::string> arguments(const std::vector<std::string>& extra = {}) const;
  // Writes the state, where there is one, and runs the tool with the usual arguments and `extra`.
  Result run(const std::vector<std::string>& extra = {});
  // Runs the tool with exactly these arguments, the state file as it stands.
  Result runExactly(std::vector<std::string> arguments) const;

  // What the run left behind.
  std::vector<std::string> busLog() const;
  std::string trace() const;
  nlohmann::json report() const;
  // The state file read back; null with `error` when it is not whole.
  std::optional<drivers::sim::SimState> stateAfter(std::string& error) const;
  bool markerExists(bool ok) const;

 private:
  TempDir folder_;
  LogSocket systemLog_{folder_.path() / "log.sock"};
  bool records_;
};

std::string readText(const std::filesystem::path& path);

// The final box of a run's report: one of the two success texts.
bool endedInSuccess(const nlohmann::json& report);

}  // namespace test
