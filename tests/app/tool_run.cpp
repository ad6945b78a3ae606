/*
 * Sets up a scratch device folder and runs the tool against it inside the test process. The
 * constructor lays down the sample images and a settings file, after which a test may replace the
 * settings or the gauge's state. A run then joins the usual arguments with the test's own and
 * passes them on with the environment, the logger's socket and the terminal flag.
 */
#include "tests/app/tool_run.h"

#include <fstream>

#include "tests/support/private_file.h"

namespace test {

ToolRun::ToolRun() : variables{{"HOME", folder.path().string()}} {
  std::filesystem::create_directories(root());
  // The parent folder must exist before the copy. With default options only the files directly in
  // DFI are copied, not subfolders.
  std::filesystem::copy(std::filesystem::path(BDU_SOURCE_DIR) / "examples" / "DFI", root() / "DFI");
  writeSettings("full_access_key = 0x1234 0x5678\n");
}

void ToolRun::writeSettings(const std::string& text) const { writePrivateFile(config(), text); }

void ToolRun::writeState(const std::string& json) const {
  // An ofstream creates a file but not its folder.
  std::filesystem::create_directories(state().parent_path());
  std::ofstream(state()) << json;
}

std::vector<std::string> ToolRun::arguments(const std::vector<std::string>& extra) const {
  std::vector<std::string> result{"--bus",       "sim",
                                  "--operator",  "auto",
                                  "--clock",     "virtual",
                                  "--root",      root().string(),
                                  "--config",    config().string(),
                                  "--trace",     trace().string(),
                                  "--sim-state", state().string()};
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

ToolRun::Result ToolRun::run(const std::vector<std::string>& extra) { return runExactly(arguments(extra)); }

ToolRun::Result ToolRun::runExactly(std::vector<std::string> arguments) {
  return runToolInProcess(std::move(arguments), variables, folder.path() / "no-system-settings",
                          systemLog.path(), terminal);
}

}  // namespace test
