#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/options/options.h"

namespace app {

// How an option's value is written: a file or folder, one of the words its type shows, whole
// seconds, a switch (true or false in a settings file), or the bus.
enum class OptionForm { Path, Word, Seconds, Switch, Bus };

// The kinds of run an option can apply to.
enum AppliesTo : unsigned {
  kSimBus = 1u << 0,      // --bus sim
  kAdapterBus = 1u << 1,  // --bus /dev/i2c-N
  kPerson = 1u << 2,      // --operator person
  kAuto = 1u << 3,        // --operator auto
  kCheck = 1u << 4,       // --check
};
inline constexpr unsigned kEveryBus = kSimBus | kAdapterBus;
inline constexpr unsigned kEveryRun = kEveryBus | kPerson | kAuto | kCheck;

// The headings --help groups the options under, in the order it shows them.
inline constexpr std::string_view kChoosingTheGauge = "Choosing the gauge";
inline constexpr std::string_view kFoldersAndSettings = "The device folder and the settings";
inline constexpr std::string_view kTheOperator = "The operator";
inline constexpr std::string_view kOutputs = "Outputs";
inline constexpr std::string_view kTheJournal = "The journal";

// Whether a settings file may set an option too, under its long flag's name with underscores.
enum class InSettings : bool { No, Yes };

// One option of the tool: its spelling on the command line, whether a settings file may set it,
// its default, its help text, the runs it means something in, and how a run takes its value.
struct OptionSpec {
  std::string_view group;  // the heading --help lists it under
  InSettings inSettings;
  std::string_view flag;       // "--sim-state"
  std::string_view shortFlag;  // "-v"; empty for none
  OptionForm form;
  std::string_view typeName;  // what the value is, as help shows it
  // What a run takes when the option is not given; empty where that is nothing, or is worked out
  // when the run starts.
  std::string_view defaultValue;
  // Where it says the default, "{default}" stands for it; "{allowed current}" for the currents
  // an update may start at.
  std::string_view help;
  unsigned appliesTo;
  // Takes a value into the options; false when it is not written as the form wants. Null for an
  // option that sets up how the options are read (--config) or that ends the run before it starts
  // (--list-adapters).
  bool (*read)(Options& options, const std::string& value);
};

extern const std::array<OptionSpec, 17> kOptionTable;

// The settings file's spelling of an option: "--sim-state" is "sim_state".
std::string settingName(const OptionSpec& option);

// The option a settings name stands for; null for none.
const OptionSpec* optionNamed(std::string_view name);

// Where an option's text says its default.
inline constexpr std::string_view kDefaultMark = "{default}";

// A text with "{default}" as `defaultValue` and "{allowed current}" as the currents an update may
// start at.
std::string writtenIn(std::string_view text, std::string_view defaultValue);

// The help text of an option, its default and the allowed currents written in.
std::string helpOf(const OptionSpec& option);

// The default of the option a settings name stands for.
std::string_view defaultOf(std::string_view name);

// What a value of the option must be, when it is not: "must be real or virtual".
std::string mustBe(const OptionSpec& option);

// Why an option has no effect on this bus (kSimBus or kAdapterBus): "applies to --bus sim only";
// null when it has one.
std::optional<std::string> whyNotOnBus(const OptionSpec& option, unsigned bus);
// Why an option has no effect in this kind of run (kPerson, kAuto or kCheck); null when it has one.
std::optional<std::string> whyNotInRun(const OptionSpec& option, unsigned run);

}  // namespace app
