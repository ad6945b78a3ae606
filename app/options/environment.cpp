/*
 * Reads settings from the process's environment through replaceable function members, so the same
 * lookups, which take an empty variable as unset, also work on a substituted source.
 */
#include "app/options/environment.h"

#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace app {

std::optional<std::string> Environment::nonEmpty(const std::string& name) const {
  auto value = variable ? variable(name) : std::nullopt;
  if (value && value->empty()) value.reset();
  return value;
}

std::optional<std::filesystem::path> Environment::xdgFolder(const std::string& name,
                                                            const std::string& fallback) const {
  // A relative path counts as unset: with HOME=/home/u and fallback .local/state, the result is
  // /home/u/.local/state.
  if (const auto value = nonEmpty(name); value && std::filesystem::path(*value).is_absolute()) return *value;
  if (const auto home = nonEmpty("HOME")) return std::filesystem::path(*home) / fallback;
  return std::nullopt;
}

Environment Environment::ofProcess() {
  Environment environment;
  environment.variable = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  environment.forget = [](const std::string& name) {
    // getenv points at the block's own bytes, so they are overwritten first; unsetenv alone drops
    // the entry but leaves its text in memory.
    if (char* value = std::getenv(name.c_str())) ::explicit_bzero(value, std::strlen(value));
    ::unsetenv(name.c_str());
  };
  environment.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  return environment;
}

}  // namespace app
