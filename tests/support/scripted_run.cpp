#include "tests/support/scripted_run.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"
#include "tests/support/private_file.h"

namespace test {

std::filesystem::path fastScratchBase() {
  std::error_code ignored;
  const std::filesystem::path memory = "/dev/shm";
  // With an error code is_directory reports a missing folder as false instead of throwing, and
  // access then checks that this user may write there.
  if (std::filesystem::is_directory(memory, ignored) && ::access(memory.c_str(), W_OK) == 0) return memory;
  return std::filesystem::temp_directory_path();
}

Image image127() { return sampleImage(127); }
Image image130() { return sampleImage(130); }

std::string readText(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool endedInSuccess(const nlohmann::json& report) {
  const auto& boxes = report.value("boxes", nlohmann::json::array());
  if (boxes.empty()) return false;
  // Only the last box counts, so a success text followed by another box is not a success.
  const auto text = boxes.back().value("text", "");
  return text == "Battery DFI update success !" || text == "Battery DFI update success !!";
}

ScriptedRun::ScriptedRun(const RunSetup& setup) : folder_(setup.base), records_(setup.records) {
  // The tool's variable lookup sees only this map, not the test process's own environment.
  variables["HOME"] = folder_.path().string();
  // The state file's folder must exist beforehand, as an ofstream creates no folders.
  std::filesystem::create_directories(statePath().parent_path());
  // Without this `state` stays empty, and run then writes no state file.
  if (setup.state) state.emplace().current = 30.0;
  if (setup.shippedExamples) {
    std::filesystem::create_directories(root());
    // Without the recursive option, copy makes the target folder and takes the files directly in
    // the source, but no subfolders. The target's parent must exist, hence the call before.
    std::filesystem::copy(std::filesystem::path(BDU_SOURCE_DIR) / "examples" / "DFI", root() / "DFI");
  } else {
    std::filesystem::create_directories(root() / "DFI");
    writeFile(dfi("QOV_R5_FW127_DV3.dfi"), image127());
    writeFile(dfi("QOV_R5_FW130_MP.dfi"), image130());
  }
  writeSettings("full_access_key = 0x1234 0x5678\n");
}

void ScriptedRun::writeSettings(const std::string& text) const { writePrivateFile(config(), text); }

void ScriptedRun::writeFile(const std::filesystem::path& path, const Image& bytes) const {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ScriptedRun::writeState(const std::string& json) {
  // Drops the structured state, because run calls the other writeState first and would otherwise
  // overwrite this text.
  state.reset();
  std::ofstream(statePath()) << json;
}

void ScriptedRun::writeState() const {
  if (state && !drivers::sim::writeStateFile(statePath(), *state)) std::abort();
}

std::vector<std::string> ScriptedRun::arguments(const std::vector<std::string>& extra) const {
  std::vector<std::string> result{"--bus",       "sim",
                                  "--operator",  "auto",
                                  "--clock",     "virtual",
                                  "--root",      root().string(),
                                  "--config",    config().string(),
                                  "--sim-state", statePath().string(),
                                  "--trace",     tracePath().string()};
  // Without these options, and none in `extra`, no log or report is asked for, and busLog() gives
  // no lines where its file is absent.
  if (records_)
    result.insert(result.end(), {"--bus-log", busLogPath().string(), "--report", reportPath().string()});
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

ScriptedRun::Result ScriptedRun::run(const std::vector<std::string>& extra) {
  writeState();
  return runExactly(arguments(extra));
}

ScriptedRun::Result ScriptedRun::runExactly(std::vector<std::string> arguments) const {
  // The constructor puts nothing at this path, so the tool finds no system settings there.
  return runToolInProcess(std::move(arguments), variables, folder_.path() / "no-system-settings",
                          systemLog_.path(), terminal);
}

std::vector<std::string> ScriptedRun::busLog() const {
  std::vector<std::string> lines;
  std::ifstream in(busLogPath());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ScriptedRun::trace() const { return readText(tracePath()); }

nlohmann::json ScriptedRun::report() const {
  // The false turns off exceptions: a missing or malformed report gives a discarded value, which
  // callers can test with is_discarded().
  return nlohmann::json::parse(readText(reportPath()), nullptr, false);
}

std::optional<drivers::sim::SimState> ScriptedRun::stateAfter(std::string& error) const {
  const auto read = drivers::sim::readStateFile(statePath());
  if (!read) {
    error = read.error().line;
    return std::nullopt;
  }
  return read->state;
}

bool ScriptedRun::markerExists(bool ok) const {
  std::error_code ignored;
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  return std::filesystem::exists(dfi(ok ? "OK_DFI_Download.txt" : "NG_DFI_Download.txt"), ignored);
}

}  // namespace test
