// Any settings text is read or refused with one line; a key that is read reads the same again
// when written back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/options/configuration.h"
#include "app/options/key_setting.h"
#include "app/options/settings_file.h"

namespace {

// Text that is no key is a valid outcome; a key that parses must give the same two words after
// being printed and parsed again.
void checkKey(std::string_view text) {
  const auto key = app::parseFullAccessKey(text);
  if (!key) return;
  char written[32];
  // Upper-case digits in the first word and lower-case in the second take both spellings through
  // the parser.
  std::snprintf(written, sizeof written, "0x%X 0x%x", static_cast<unsigned>(key->first),
                static_cast<unsigned>(key->second));
  const auto again = app::parseFullAccessKey(written);
  if (!again || again->first != key->first || again->second != key->second) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The raw input is also tried as a bare key, so the key parser is reached without a well-formed
  // settings file around it.
  checkKey(text);
  const auto settings = app::parseSettings(text, "fuzz.conf");
  if (!settings) {
    const std::string& error = settings.error().line;
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  for (const auto& [name, line] : settings->values) {
    if (!app::isSettingName(name)) __builtin_trap();
    if (name == "full_access_key") checkKey(line.value);
  }
  app::Environment environment;
  // With no variable answering and a system path that should not exist, the machine's own setup
  // does not steer the result.
  environment.variable = [](const std::string&) { return std::optional<std::string>(); };
  environment.systemSettings = "/nonexistent/battery-dfi-update.conf";
  const auto options = app::resolveOptions(app::CommandLine{}, &*settings, environment);
  // Refused options are fine as long as a reason is given.
  if (!options && options.error().line.empty()) __builtin_trap();
  return 0;
}
