#include "tests/app/tool_run.h"

#include <fstream>
#include <sstream>

#include "app/tool.h"

namespace test {

ToolRun::ToolRun() : variables{{"HOME", folder.path().string()}} {
  std::filesystem::create_directories(root());
  std::filesystem::copy(std::filesystem::path(BDU_SOURCE_DIR) / "examples" / "DFI", root() / "DFI");
  writeSettings("full_access_key = 0x1234 0x5678\n");
}

void ToolRun::writeSettings(const std::string& text) const { std::ofstream(config()) << text; }

void ToolRun::writeState(const std::string& json) const {
  std::filesystem::create_directories(state().parent_path());
  std::ofstream(state()) << json;
}

std::vector<std::string> ToolRun::arguments(const std::vector<std::string>& extra) const {
  std::vector<std::string> result{"--operator", "auto",           "--clock",     "virtual",
                                  "--root",     root().string(),  "--config",    config().string(),
                                  "--trace",    trace().string(), "--sim-state", state().string()};
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

ToolRun::Result ToolRun::run(const std::vector<std::string>& extra) { return runExactly(arguments(extra)); }

ToolRun::Result ToolRun::runExactly(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "battery-dfi-update");
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  app::Environment environment;
  environment.variable = [this](const std::string& name) -> std::optional<std::string> {
    const auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional(it->second);
  };
  environment.systemSettings = folder.path() / "no-system-settings";
  environment.outputIsTerminal = terminal;
  std::ostringstream out;
  std::ostringstream err;
  const int status = app::runTool(static_cast<int>(arguments.size()), argv.data(), out, err, environment);
  return {status, out.str(), err.str()};
}

}  // namespace test
