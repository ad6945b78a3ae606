#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "app/host_error.h"
#include "app/options/option_table.h"

namespace app {

// The options given on the command line, unchecked: each row of the option table given, with its
// value ("true" for a switch).
struct CommandLine {
  std::map<const OptionSpec*, std::string> given;
  // Set when the run ends here: --help or --version answered on `out` (status 0), or a bad
  // argument (status 2). What was given before it is still kept.
  std::optional<HostError> stop;

  const std::string* value(std::string_view flag) const;
};

// Parses the arguments; --help and --version are answered on `out`.
CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out);

}  // namespace app
