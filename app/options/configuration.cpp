#include "app/options/configuration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>

#include "app/options/key_setting.h"
#include "app/options/option_table.h"
#include "app/run/adapters.h"
#include "platform/host/input_file.h"

namespace app {

namespace {

// A whole number of seconds, 0 or more.
std::optional<std::chrono::seconds> secondsIn(std::string_view text) {
  int value = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || code != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return std::chrono::seconds(value);
}

struct Choice {
  std::string value;
  std::string origin;  // "--sim-state" or "FILE:LINE: sim_state"
  bool onCommandLine = false;
};

std::string flagOf(const std::string& name) {
  std::string flag = "--" + name;
  std::replace(flag.begin(), flag.end(), '_', '-');
  return flag;
}

class Resolver {
 public:
  Resolver(const CommandLine& commandLine, const std::optional<SettingsFile>& settings) {
    if (settings) {
      for (const auto& [name, line] : settings->values) {
        if (name != "full_access_key") choices_[name] = Choice{line.value, settings->origin(name), false};
      }
    }
    for (const auto& [name, value] : commandLine.values) choices_[name] = Choice{value, flagOf(name), true};
  }

  const Choice* find(const std::string& name) const {
    const auto it = choices_.find(name);
    return it == choices_.end() ? nullptr : &it->second;
  }

  bool fail(const Choice& choice, const std::string& why) {
    error = choice.origin + ": " + why;
    return false;
  }

  bool path(const std::string& name, std::optional<std::filesystem::path>& target) {
    const Choice* choice = find(name);
    if (choice == nullptr) return true;
    if (choice->value.empty()) return fail(*choice, "needs a file name");
    target = choice->value;
    return true;
  }

  // One of the words the option's table row shows for its value ("real|virtual").
  bool oneOf(const std::string& name, std::string& target) {
    const Choice* choice = find(name);
    if (choice == nullptr) return true;
    const std::string_view words = optionNamed(name)->typeName;
    for (std::size_t at = 0; at <= words.size();) {
      const std::size_t end = std::min(words.find('|', at), words.size());
      if (choice->value == words.substr(at, end - at)) {
        target = choice->value;
        return true;
      }
      at = end + 1;
    }
    std::string list(words);
    for (std::size_t bar = list.find('|'); bar != std::string::npos; bar = list.find('|', bar))
      list.replace(bar, 1, " or ");
    return fail(*choice, "must be " + list);
  }

  bool yesNo(const std::string& name, bool& target) {
    const Choice* choice = find(name);
    if (choice == nullptr) return true;
    const auto is = [&choice](std::initializer_list<const char*> words) {
      return std::any_of(words.begin(), words.end(),
                         [&choice](const char* word) { return choice->value == word; });
    };
    if (is({"true", "yes", "on", "1"})) {
      target = true;
    } else if (is({"false", "no", "off", "0"})) {
      target = false;
    } else {
      return fail(*choice, "must be true/false, yes/no, on/off or 1/0");
    }
    return true;
  }

  bool seconds(const std::string& name, std::chrono::seconds& target) {
    const Choice* choice = find(name);
    if (choice == nullptr) return true;
    const auto value = secondsIn(choice->value);
    if (!value) return fail(*choice, "must be a whole number of seconds, 0 or more");
    target = *value;
    return true;
  }

  // An option that has no effect in this run: a mistake on the command line, a general default in a file.
  bool unused(const std::string& name, const std::string& why) {
    const Choice* choice = find(name);
    if (choice != nullptr && choice->onCommandLine) return fail(*choice, why);
    return true;
  }

  std::string error;

 private:
  std::map<std::string, Choice> choices_;
};

bool isAdapterPath(const std::string& bus) {
  constexpr std::string_view prefix = "/dev/i2c-";
  if (!bus.starts_with(prefix) || bus.size() == prefix.size()) return false;
  return std::all_of(bus.begin() + prefix.size(), bus.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file that holds the key is private to its owner, the caller or root, as ssh asks of its keys.
bool keptPrivate(const SettingsFile& file, std::string& error) {
  const struct stat& status = file.status;
  const std::string path = file.path.string();
  std::string why;
  if (status.st_uid != ::geteuid() && status.st_uid != 0) {
    why = "belongs to another user (uid " + std::to_string(status.st_uid) + ") than you or root";
  } else if ((status.st_mode & S_IROTH) != 0) {
    why = "others may read it";
  } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = "its group or others may write it";
  } else {
    return true;
  }
  error = path + ": the settings file holds the full-access key, but " + why +
          "; make it yours and chmod 600 " + path;
  return false;
}

bool resolveKey(const std::optional<SettingsFile>& settings, const Environment& environment, Options& options,
                std::string& error) {
  const SettingLine* fileKey = nullptr;
  if (settings) {
    if (const auto it = settings->values.find("full_access_key"); it != settings->values.end())
      fileKey = &it->second;
  }
  // A malformed key in the file is a fault of the file even when the environment's key wins.
  std::optional<FullAccessKey> fromFile;
  if (fileKey != nullptr) {
    if (!keptPrivate(*settings, error)) return false;
    fromFile = parseFullAccessKey(fileKey->value);
    if (!fromFile) {
      error = settings->origin("full_access_key") + ": the full-access key " + std::string(kKeyFormatHint);
      return false;
    }
  }
  if (auto variable = environment.nonEmpty(kKeyVariable)) {
    options.key = parseFullAccessKey(*variable);
    host::wipe(*variable);
    if (!options.key) {
      error = std::string(kKeyVariable) + ": the full-access key " + std::string(kKeyFormatHint);
      return false;
    }
    return true;
  }
  options.key = fromFile;
  return true;
}

}  // namespace

std::optional<Options> resolveOptions(const CommandLine& commandLine,
                                      const std::optional<SettingsFile>& settings,
                                      const Environment& environment, std::string& error) {
  Resolver resolver(commandLine, settings);
  Options options;
  std::optional<std::filesystem::path> root;
  std::optional<std::filesystem::path> simState;
  std::optional<std::filesystem::path> syslogSocket;
  std::string clock(defaultOf("clock"));
  std::string who(defaultOf("operator"));
  options.waitCurrent = secondsIn(defaultOf("wait_current")).value_or(std::chrono::seconds(0));

  bool good = resolver.path("root", root) && resolver.path("sim_state", simState) &&
              resolver.oneOf("clock", clock) && resolver.oneOf("operator", who) &&
              resolver.seconds("wait_current", options.waitCurrent) &&
              resolver.path("trace", options.trace) && resolver.path("bus_log", options.busLog) &&
              resolver.path("report", options.report) && resolver.path("syslog_socket", syslogSocket) &&
              resolver.yesNo("i2c_force", options.i2cForce) &&
              resolver.yesNo("fullscreen", options.fullScreen) && resolver.yesNo("verbose", options.verbose);
  if (good) {
    // Running the emulated gauge by default would report a real battery updated that was never touched.
    if (const Choice* bus = resolver.find("bus"); bus == nullptr) {
      error =
          "no bus chosen: give --bus /dev/i2c-N for a real gauge or --bus sim for the emulated one "
          "(or bus = in the settings file); " +
          adaptersPresentText(environment.devices);
      return std::nullopt;
    } else if (bus->value != "sim" && !isAdapterPath(bus->value)) {
      good = resolver.fail(*bus, "must be sim or /dev/i2c-N");
    } else {
      options.bus = bus->value;
    }
  }
  if (!good) {
    error = resolver.error;
    return std::nullopt;
  }
  options.clock = clock == "virtual" ? ClockKind::Virtual : ClockKind::Real;
  options.operatorKind = who == "auto" ? OperatorKind::Auto : OperatorKind::Person;
  options.check = commandLine.check;

  // A check never pauses, so its clock does not matter.
  if (options.clock == ClockKind::Virtual && !options.check &&
      (!options.simulated() || !options.scripted())) {
    error = "--clock virtual needs --bus sim and --operator auto: a real gauge and a person keep real time";
    return std::nullopt;
  }
  // The bus first: it decides the most.
  const unsigned bus = options.simulated() ? kSimBus : kAdapterBus;
  const unsigned run = options.check ? kCheck : options.scripted() ? kAuto : kPerson;
  for (const auto& option : kOptionTable) {
    if (const auto why = whyNotOnBus(option, bus); why && good)
      good = resolver.unused(std::string(option.name), *why);
  }
  for (const auto& option : kOptionTable) {
    if (const auto why = whyNotInRun(option, run); why && good)
      good = resolver.unused(std::string(option.name), *why);
  }
  if (!good) {
    error = resolver.error;
    return std::nullopt;
  }
  // What a settings file holds for another kind of run stays out of this one.
  if (options.simulated()) options.i2cForce = false;
  if (!options.scripted()) options.waitCurrent = std::chrono::seconds(0);
  if (!options.headless()) options.report.reset();
  if (options.headless()) options.fullScreen = false;

  options.root = root.value_or(std::filesystem::path(defaultOf("root")));
  options.syslogSocket = syslogSocket.value_or(environment.systemLog);
  std::error_code code;
  if (!std::filesystem::is_directory(options.root, code)) {
    const Choice* choice = resolver.find("root");
    error = (choice != nullptr ? choice->origin : std::string("--root")) + ": " + options.root.string() +
            " is not a folder";
    return std::nullopt;
  }

  if (options.simulated()) {
    if (simState) {
      options.simState = *simState;
    } else if (const auto state = environment.xdgFolder("XDG_STATE_HOME", ".local/state")) {
      options.simState = *state / "battery-dfi-update" / "sim-gauge.json";
    } else {
      error = "--sim-state: neither XDG_STATE_HOME nor HOME is set; give the state file";
      return std::nullopt;
    }
  }

  if (!resolveKey(settings, environment, options, error)) return std::nullopt;
  return options;
}

}  // namespace app
