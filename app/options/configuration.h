#pragma once

#include <ostream>
#include <vector>

#include "app/host_error.h"
#include "app/options/command_line.h"
#include "app/options/environment.h"
#include "app/options/input.h"
#include "app/options/options.h"
#include "app/options/settings_file.h"

namespace app {

// The environment variable that may hold the full-access key.
inline constexpr const char* kKeyVariable = "BATTERY_DFI_FULL_ACCESS_KEY";

// The run's options: each option on the command line overrides the settings file, which overrides
// the default; the key comes from BATTERY_DFI_FULL_ACCESS_KEY, else the settings file, else nowhere.
// An option given on the command line that does not apply to the chosen bus or operator is refused;
// the same in the settings file is ignored. A bad value's error never repeats the key.
Result<Options> resolveOptions(const CommandLine& commandLine, const SettingsFile* settings,
                               const Environment& environment);

// Where what is not set up is set: the settings file read, else the system's.
std::filesystem::path settingsFileToEdit(const SettingsFile* settings, const Environment& environment);

// What a run is set up from, read once: the options or why there are none, whether a person
// operates (and so sees a refusal in a box too: as the options say, or where they are refused, as
// far as the arguments and the settings tell), and the settings file among the run's inputs.
struct Configuration {
  Result<Options> options;
  bool person = true;
  std::vector<Input> inputs;
  // The settings file to edit for what is not set up: the one read, else the system's.
  std::filesystem::path settingsFile;
};

// The command line, the settings file it names (or the user's, or the system's) and the
// environment; --help and --version are answered on `out`. The key's text is wiped once read.
Configuration configure(int argc, const char* const* argv, std::ostream& out, const Environment& environment);

}  // namespace app
