#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/options/adapters.h"
#include "app/options/option_table.h"

namespace app {

// What the tool reads from its surroundings, so tests can give it their own.
struct Environment {
  // An environment variable; null when unset.
  std::function<std::optional<std::string>(const std::string& name)> variable;
  // The system-wide settings file, read when the user has none.
  std::filesystem::path systemSettings = "/etc/battery-dfi-update.conf";
  // The system logger's socket, unless a setting names another.
  std::filesystem::path systemLog{defaultOf("syslog_socket")};
  // Where the i2c-dev adapters appear, and where the kernel names them.
  AdapterFolders adapters{};
  // Whether standard output is a terminal (the progress line is then redrawn in place).
  bool outputIsTerminal = false;
  // Wipes a variable's value from the process's environment block, where /proc/PID/environ
  // shows it; null where there is no such block to wipe.
  std::function<void(const std::string& name)> forget = nullptr;

  // A variable that is set and not empty.
  std::optional<std::string> nonEmpty(const std::string& name) const;
  // An XDG base folder: the variable when it holds an absolute path, else HOME/fallback.
  std::optional<std::filesystem::path> xdgFolder(const std::string& name, const std::string& fallback) const;

  static Environment ofProcess();
};

}  // namespace app
