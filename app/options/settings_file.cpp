#include "app/options/settings_file.h"

#include <algorithm>
#include <vector>

#include "app/options/closest_name.h"
#include "app/options/option_table.h"
#include "platform/linux/input_file.h"

namespace app {

namespace {

// The result is a view into the caller's text and lasts only as long as that text. Carriage return
// counts as blank, so lines ending in CR LF parse like the others.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Text that is all blanks ends here; substr below would throw if given npos as its start.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || c == '_' || c == '-' || (c >= '0' && c <= '9');
}

std::string normalised(std::string_view name) {
  std::string result(name);
  std::replace(result.begin(), result.end(), '-', '_');
  return result;
}

// Every name a settings line may start with.
const std::vector<std::string_view>& settingNames() {
  static const std::vector<std::string> spelt = [] {
    std::vector<std::string> names{"full_access_key"};
    for (const OptionSpec& option : kOptionTable) {
      if (option.inSettings == InSettings::Yes) names.push_back(settingName(option));
    }
    return names;
  }();
  static const std::vector<std::string_view> names(spelt.begin(), spelt.end());
  return names;
}

}  // namespace

std::string SettingsFile::origin(const std::string& name) const {
  const auto it = values.find(name);
  const int line = it != values.end() ? it->second.line : 0;
  return path.string() + ":" + std::to_string(line) + ": " + name;
}

bool isSettingName(std::string_view name) {
  return name == "full_access_key" || optionNamed(name) != nullptr;
}

Result<SettingsFile> parseSettings(std::string_view text, const std::filesystem::path& path) {
  SettingsFile file;
  file.path = path;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;

    const std::string where = path.string() + ":" + std::to_string(number) + ": ";
    // A bad line is never quoted back: it may hold the key.
    const auto equals = line.find('=');
    const std::string_view rawName =
        equals == std::string_view::npos ? line : trimmed(line.substr(0, equals));
    if (equals == std::string_view::npos || rawName.empty() || rawName.front() < 'a' ||
        rawName.front() > 'z' || !std::all_of(rawName.begin(), rawName.end(), isNameCharacter)) {
      return HostError{Refusal::Setup, where + "not a setting; settings are written as name = value"};
    }
    const std::string name = normalised(rawName);
    if (name == "rom_mode_firmware") {
      return HostError{Refusal::Setup,
                       where +
                           "rom_mode_firmware is not a setting: a setting outlives the battery it was meant "
                           "for; give --rom-mode-firmware for the one run"};
    }
    if (!isSettingName(name)) {
      std::string error = where + "unknown setting " + name;
      if (const std::string_view closest = closestName(name, settingNames()); !closest.empty())
        error += "; did you mean " + std::string(closest) + "?";
      return HostError{Refusal::Setup, error};
    }
    if (file.values.contains(name)) {
      return HostError{Refusal::Setup, where + name + " is set a second time"};
    }
    std::string_view value = trimmed(line.substr(equals + 1));
    // A value in double quotes, as a shell or a README shows it, is the text inside them.
    if (value.starts_with('"') || value.ends_with('"')) {
      if (value.size() < 2 || !value.starts_with('"') || !value.ends_with('"') ||
          value.substr(1, value.size() - 2).find('"') != std::string_view::npos)
        return HostError{Refusal::Setup,
                         where + name + " is quoted wrong: write the value bare or in one pair of \"\""};
      value = value.substr(1, value.size() - 2);
    }
    file.values[name] = SettingLine{std::string(value), number};
  }
  return file;
}

std::optional<std::filesystem::path> findSettingsFile(const std::optional<std::filesystem::path>& given,
                                                      const Environment& environment) {
  // Not tested for existence here: if it is missing, loadSettings reports that, and no other file
  // is tried in its place.
  if (given) return given;
  std::error_code ignored;
  if (const auto folder = environment.xdgFolder("XDG_CONFIG_HOME", ".config")) {
    const auto user = *folder / "battery-dfi-update" / "config";
    // The error_code form returns false on a failed lookup instead of throwing, so a folder that
    // cannot be searched is passed over.
    if (std::filesystem::exists(user, ignored)) return user;
  }
  if (std::filesystem::exists(environment.systemSettings, ignored)) return environment.systemSettings;
  return std::nullopt;
}

Result<SettingsFile> loadSettings(const std::filesystem::path& path) {
  auto input = host::readInputFile(path);
  if (!input) {
    using Kind = host::InputFailure::Kind;
    const host::InputFailure& failure = input.error();
    return HostError{Refusal::Setup,
                     path.string() + (failure.kind == Kind::Missing ? std::string(": no such settings file")
                                      : failure.kind == Kind::Unreadable
                                          ? ": the settings file " + failure.describe()
                                          : ": the settings file is " + failure.describe())};
  }
  auto settings = parseSettings(input->text, path);
  // The text may hold the key; the parsed settings keep their own copy until it is read.
  host::wipe(input->text);
  if (settings) settings->status = input->status;
  return settings;
}

}  // namespace app
