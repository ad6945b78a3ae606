/*
 * Calls the tool's entry inside the test process, with the given variables and paths in its
 * environment and string streams for its output.
 */
#include "tests/support/in_process_tool.h"

#include <sstream>

#include "app/tool.h"
#include "tests/support/c_strings.h"

namespace test {

ToolOutcome runToolInProcess(std::vector<std::string> arguments,
                             const std::map<std::string, std::string>& variables,
                             const std::filesystem::path& noSystemSettings,
                             const std::filesystem::path& systemLog, bool terminal) {
  // The name goes in before the pointers are taken, since inserting moves the strings and would
  // leave earlier pointers dangling.
  arguments.insert(arguments.begin(), "battery-dfi-update");
  std::vector<char*> argv = pointers(arguments);
  app::Environment environment;
  // A name that is not in the map gives nullopt, while one set to empty text gives an empty
  // string.
  environment.variable = [&variables](const std::string& name) -> std::optional<std::string> {
    const auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional(it->second);
  };
  environment.systemSettings = noSystemSettings;
  environment.systemLog = systemLog;
  environment.outputIsTerminal = terminal;
  std::ostringstream out;
  std::ostringstream err;
  // The count leaves out the closing null pointer: two arguments give 3, while argv holds 4
  // entries.
  const int status = app::runTool(static_cast<int>(arguments.size()), argv.data(), out, err, environment);
  return {status, out.str(), err.str()};
}

}  // namespace test
