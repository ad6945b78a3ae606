#include "app/options/configuration.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/options/adapters.h"
#include "app/options/key_setting.h"
#include "platform/linux/input_file.h"

namespace app {

namespace {

// Where an option's value came from, for messages: "--sim-state" or "FILE:LINE: sim_state".
struct Choice {
  const OptionSpec* option;
  std::string value;
  std::string origin;
  bool onCommandLine;
};

// The value each option is given, the command line's over the settings file's, in the table's order.
std::vector<Choice> choicesOf(const CommandLine& commandLine, const SettingsFile* settings) {
  std::vector<Choice> choices;
  for (const OptionSpec& option : kOptionTable) {
    if (const auto given = commandLine.given.find(&option); given != commandLine.given.end()) {
      choices.push_back({&option, given->second, std::string(option.flag), true});
    } else if (settings != nullptr && option.inSettings == InSettings::Yes) {
      const std::string name = settingName(option);
      if (const auto set = settings->values.find(name); set != settings->values.end())
        choices.push_back({&option, set->second.value, settings->origin(name), false});
    }
  }
  return choices;
}

const Choice* chosen(const std::vector<Choice>& choices, std::string_view flag) {
  for (const Choice& choice : choices) {
    if (choice.option->flag == flag) return &choice;
  }
  return nullptr;
}

// A path in the settings file as a person writes it: "~" and "$HOME" at its start are the home
// folder, as a shell would have made them on the command line. None when HOME is not set.
std::optional<std::string> withHome(const std::string& value, const Environment& environment) {
  for (const std::string start : {"~", "$HOME"}) {
    if (value != start && !value.starts_with(start + "/")) continue;
    const auto home = environment.nonEmpty("HOME");
    if (!home) return std::nullopt;
    return *home + value.substr(start.size());
  }
  return value;
}

HostError refusal(const Choice& choice, const std::string& why) {
  return HostError{Refusal::Setup, choice.origin + ": " + why};
}

// A file that holds the key is private to its owner, the caller or root, as ssh asks of its keys.
std::optional<HostError> notPrivate(const SettingsFile& file) {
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
    return std::nullopt;
  }
  return HostError{Refusal::Setup, path + ": the settings file holds the full-access key, but " + why +
                                       "; make it yours and chmod 600 " + path};
}

std::optional<HostError> resolveKey(const SettingsFile* settings, const Environment& environment,
                                    Options& options) {
  const auto malformed = [](const std::string& origin) {
    return HostError{Refusal::Setup, origin + ": the full-access key " + std::string(kKeyFormatHint)};
  };
  const SettingLine* fileKey = nullptr;
  if (settings != nullptr) {
    if (const auto it = settings->values.find("full_access_key"); it != settings->values.end())
      fileKey = &it->second;
  }
  // A malformed key in the file is a fault of the file even when the environment's key wins.
  std::optional<FullAccessKey> fromFile;
  if (fileKey != nullptr) {
    if (auto refusal = notPrivate(*settings)) return refusal;
    fromFile = parseFullAccessKey(fileKey->value);
    if (!fromFile) return malformed(settings->origin("full_access_key"));
  }
  if (auto variable = environment.nonEmpty(kKeyVariable)) {
    options.key = parseFullAccessKey(*variable);
    host::wipe(*variable);
    if (!options.key) return malformed(kKeyVariable);
    return std::nullopt;
  }
  options.key = fromFile;
  return std::nullopt;
}

// Whether a person operates, as far as the arguments and the settings tell: the default operator
// is a person, unless they ask for a run on the terminal.
bool forPerson(const CommandLine& commandLine, const SettingsFile* settings) {
  if (commandLine.value("--check") != nullptr) return false;
  if (const std::string* given = commandLine.value("--operator")) return *given != "auto";
  if (settings == nullptr) return true;
  const auto set = settings->values.find("operator");
  return set == settings->values.end() || set->second.value != "auto";
}

}  // namespace

std::filesystem::path settingsFileToEdit(const SettingsFile* settings, const Environment& environment) {
  return settings != nullptr ? settings->path : environment.systemSettings;
}

Result<Options> resolveOptions(const CommandLine& commandLine, const SettingsFile* settings,
                               const Environment& environment) {
  auto choices = choicesOf(commandLine, settings);
  for (Choice& choice : choices) {
    if (choice.onCommandLine || choice.option->form != OptionForm::Path) continue;
    const auto expanded = withHome(choice.value, environment);
    if (!expanded) return refusal(choice, "starts with the home folder, and HOME is not set");
    choice.value = *expanded;
  }
  // Every value given is checked, whether or not this run takes it; the bus after the rest.
  Options checked;
  for (const Choice& choice : choices) {
    if (choice.option->read == nullptr || choice.option->form == OptionForm::Bus) continue;
    if (!choice.option->read(checked, choice.value)) return refusal(choice, mustBe(*choice.option));
  }
  const Choice* bus = chosen(choices, "--bus");
  // Running the emulated gauge by default would report a real battery updated that was never touched.
  if (bus == nullptr)
    return HostError{Refusal::Setup,
                     "no bus chosen: give --bus /dev/i2c-N (or N, or the adapter's name) for a "
                     "real gauge or --bus sim for the emulated one, or set bus = in " +
                         settingsFileToEdit(settings, environment).string() + "; " +
                         adaptersPresentText(environment.adapters)};
  // A number or i2c-N is that adapter's node, and anything else but sim and a path names an
  // adapter, as i2c-tools take them.
  if (const auto node = adapterNumbered(bus->value, environment.adapters)) {
    checked.bus = node->string();
  } else if (bus->value != "sim" && !bus->value.starts_with('/')) {
    const auto named = adapterNamed(bus->value, environment.adapters);
    if (!named) return refusal(*bus, named.error().line);
    checked.bus = named->string();
  } else if (!bus->option->read(checked, bus->value)) {
    return refusal(*bus, mustBe(*bus->option));
  }
  // A check never pauses, so its clock does not matter.
  if (checked.clock == ClockKind::Virtual && !checked.check && (!checked.simulated() || !checked.scripted()))
    return HostError{
        Refusal::Setup,
        "--clock virtual needs --bus sim and --operator auto: a real gauge and a person keep real time"};

  // The bus first: it decides the most. An option for another kind of run is a mistake on the
  // command line and a general default in a settings file, which this run does not take.
  const unsigned onBus = checked.simulated() ? kSimBus : kAdapterBus;
  const unsigned run = checked.check ? kCheck : checked.scripted() ? kAuto : kPerson;
  for (const Choice& choice : choices) {
    if (const auto why = whyNotOnBus(*choice.option, onBus); why && choice.onCommandLine)
      return refusal(choice, *why);
  }
  for (const Choice& choice : choices) {
    if (const auto why = whyNotInRun(*choice.option, run); why && choice.onCommandLine)
      return refusal(choice, *why);
  }
  Options options;
  for (const OptionSpec& option : kOptionTable) {
    if (option.read != nullptr && !option.defaultValue.empty())
      option.read(options, std::string(option.defaultValue));
  }
  options.syslogSocket = environment.systemLog;
  for (const Choice& choice : choices) {
    if (choice.option->read != nullptr && !whyNotOnBus(*choice.option, onBus) &&
        !whyNotInRun(*choice.option, run))
      choice.option->read(options, choice.value);
  }
  // As checked: an adapter given by its name stands for its path.
  options.bus = checked.bus;

  std::error_code code;
  if (!std::filesystem::is_directory(options.root, code)) {
    const Choice* root = chosen(choices, "--root");
    return HostError{Refusal::Setup, (root != nullptr ? root->origin : std::string("--root")) + ": " +
                                         options.root.string() + " is not a folder"};
  }
  if (options.simulated() && options.simState.empty()) {
    const auto state = environment.xdgFolder("XDG_STATE_HOME", ".local/state");
    if (!state)
      return HostError{Refusal::Setup,
                       "--sim-state: neither XDG_STATE_HOME nor HOME is set; give the state file"};
    options.simState = *state / "battery-dfi-update" / "sim-gauge.json";
  }
  if (auto refused = resolveKey(settings, environment, options)) return *refused;
  return options;
}

Configuration configure(int argc, const char* const* argv, std::ostream& out,
                        const Environment& environment) {
  const CommandLine commandLine = parseCommandLine(argc, argv, out);
  if (commandLine.stop) return {*commandLine.stop, forPerson(commandLine, nullptr), {}, {}};
  if (commandLine.value("--list-adapters") != nullptr) {
    out << adapterListing(environment.adapters);
    return {HostError{Refusal::Setup, "", 0}, false, {}, {}};
  }
  const std::string* given = commandLine.value("--config");
  std::optional<SettingsFile> settings;
  std::vector<Input> inputs;
  if (const auto file = findSettingsFile(given ? std::optional<std::filesystem::path>(*given) : std::nullopt,
                                         environment)) {
    auto loaded = loadSettings(*file);
    if (!loaded) return {loaded.error(), forPerson(commandLine, nullptr), {}, {}};
    settings = std::move(*loaded);
    inputs.push_back(Input{"the settings file " + settings->path.string(), settings->status});
  }
  const SettingsFile* read = settings ? &*settings : nullptr;
  Configuration configuration{resolveOptions(commandLine, read, environment), true, std::move(inputs),
                              settingsFileToEdit(read, environment)};
  configuration.person =
      configuration.options ? !configuration.options->headless() : forPerson(commandLine, read);
  // The key's text is read: the parsed key is all the run keeps.
  if (environment.forget) environment.forget(kKeyVariable);
  if (settings) {
    if (const auto key = settings->values.find("full_access_key"); key != settings->values.end())
      host::wipe(key->second.value);
  }
  return configuration;
}

}  // namespace app
