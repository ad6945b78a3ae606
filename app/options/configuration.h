#pragma once

#include <optional>
#include <string>

#include "app/options/command_line.h"
#include "app/options/environment.h"
#include "app/options/options.h"
#include "app/options/settings_file.h"

namespace app {

// The environment variable that may hold the full-access key.
inline constexpr const char* kKeyVariable = "BATTERY_DFI_FULL_ACCESS_KEY";

// The run's options: each option on the command line overrides the settings file, which overrides
// the default; the key comes from BATTERY_DFI_FULL_ACCESS_KEY, else the settings file, else nowhere.
// An option given on the command line that does not apply to the chosen bus or operator is refused;
// the same in the settings file is ignored. Null with one line in `error` on a bad value; the line
// never repeats the key.
std::optional<Options> resolveOptions(const CommandLine& commandLine,
                                      const std::optional<SettingsFile>& settings,
                                      const Environment& environment, std::string& error);

}  // namespace app
