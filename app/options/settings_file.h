#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/host_error.h"
#include "app/options/environment.h"

namespace app {

// One `name = value` line of a settings file.
struct SettingLine {
  std::string value;
  int line = 0;
};

// A settings file: `name = value` lines, blank lines and `#` comments. Names are the long options
// (a dash may be written as an underscore) plus full_access_key.
struct SettingsFile {
  std::filesystem::path path;
  std::map<std::string, SettingLine> values;
  // What the handle it was read through said of the file: its owner, mode and identity.
  struct stat status {};

  // Where a setting came from, for messages: "FILE:LINE: name".
  std::string origin(const std::string& name) const;
};

// The names a settings file may hold, in their written form.
bool isSettingName(std::string_view name);

// Parses a file's text. A bad line's error says where and why without repeating the line.
Result<SettingsFile> parseSettings(std::string_view text, const std::filesystem::path& path);

// The settings file to read: `given` (which must exist), else the user's, else the system's, else
// none. Only one file is read.
std::optional<std::filesystem::path> findSettingsFile(const std::optional<std::filesystem::path>& given,
                                                      const Environment& environment);

// Reads and parses a file.
Result<SettingsFile> loadSettings(const std::filesystem::path& path);

}  // namespace app
