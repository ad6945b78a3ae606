#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// How an option is written: with a value, or a switch (a settings file gives it true or false).
enum class OptionKind { Value, Switch };

// The kinds of run an option can apply to.
enum RunKind : unsigned {
  kSimBus = 1u << 0,      // --bus sim
  kAdapterBus = 1u << 1,  // --bus /dev/i2c-N
  kPerson = 1u << 2,      // --operator person
  kAuto = 1u << 3,        // --operator auto
  kCheck = 1u << 4,       // --check
};
inline constexpr unsigned kEveryBus = kSimBus | kAdapterBus;
inline constexpr unsigned kEveryRun = kEveryBus | kPerson | kAuto | kCheck;

// One option of the tool: its spelling on the command line and in a settings file, its default,
// its help text and the runs it means something in.
struct OptionSpec {
  std::string_view name;       // the settings file's spelling ("sim_state"); empty for none
  std::string_view flag;       // "--sim-state"
  std::string_view shortFlag;  // "-v"; empty for none
  OptionKind kind;
  std::string_view typeName;  // what the value is, as help shows it
  // What a run takes when the option is not given; empty where that is nothing, or is worked out
  // when the run starts. The help text says it too.
  std::string_view defaultValue;
  std::string_view help;
  unsigned appliesTo = kEveryRun;
};

inline constexpr std::array<OptionSpec, 15> kOptionTable = {{
    {"root", "--root", "", OptionKind::Value, "DIR", "/",
     "Folder that stands for the device's root folder\n(\\DFI\\x is DIR/DFI/x). Default: /"},
    {"bus", "--bus", "", OptionKind::Value, "sim|/dev/i2c-N", "",
     "The gauge's bus, never assumed: an i2c-dev adapter,\nor sim for the emulated gauge"},
    {"sim_state", "--sim-state", "", OptionKind::Value, "FILE", "",
     "The emulated gauge's state file, created when missing. Default:\n"
     "$XDG_STATE_HOME/battery-dfi-update/sim-gauge.json\n(~/.local/state when XDG_STATE_HOME is unset)",
     kSimBus | kPerson | kAuto | kCheck},
    {"clock", "--clock", "", OptionKind::Value, "real|virtual", "real",
     "real (default), or virtual: time advances instantly;\nonly with --bus sim and --operator auto"},
    {"operator", "--operator", "", OptionKind::Value, "person|auto", "person",
     "person (default): the dialog on screen;\nauto: the scripted operator on the terminal"},
    {"wait_current", "--wait-current", "", OptionKind::Value, "SECONDS", "0",
     "auto only: after the first readout, wait up to SECONDS of clock\ntime for a readout of 0 to 59 mA "
     "before tapping Download DFI.\nDefault: 0 (tap after the first readout)",
     kEveryBus | kAuto},
    {"trace", "--trace", "", OptionKind::Value, "FILE", "",
     "Write the device console's trace lines to FILE.\nDefault: not kept (see --verbose)"},
    {"bus_log", "--bus-log", "", OptionKind::Value, "FILE", "",
     "Write one line per bus transfer to FILE (the key's words masked)"},
    {"report", "--report", "", OptionKind::Value, "FILE", "", "auto only: write the run as JSON to FILE",
     kEveryBus | kAuto | kCheck},
    {"syslog_socket", "--syslog-socket", "", OptionKind::Value, "FILE", "/dev/log",
     "The system logger's socket, which every update is recorded\nthrough. Default: /dev/log"},
    {"", "--config", "", OptionKind::Value, "FILE", "", "The settings file (see Settings below)"},
    {"i2c_force", "--i2c-force", "", OptionKind::Switch, "", "",
     "With /dev/i2c-N: use the gauge's address even when\na kernel driver holds it",
     kAdapterBus | kPerson | kAuto | kCheck},
    {"fullscreen", "--fullscreen", "", OptionKind::Switch, "", "", "person only: show the dialog full screen",
     kEveryBus | kPerson},
    {"", "--check", "", OptionKind::Switch, "", "",
     "Look without writing: the current, the firmware and its image,\n"
     "Impedance Track, ROM mode, the key, and whether the device folder\n"
     "takes a run's files; exit 0 when an update could start now, else 1\n"
     "with the reason"},
    {"verbose", "--verbose", "-v", OptionKind::Switch, "", "",
     "Show the device console's trace lines on standard error"},
}};

// The default of the option a settings name stands for.
constexpr std::string_view defaultOf(std::string_view name) {
  for (const OptionSpec& option : kOptionTable) {
    if (option.name == name) return option.defaultValue;
  }
  return {};
}

// The option a settings name stands for; null for none.
const OptionSpec* optionNamed(std::string_view name);

// Why an option has no effect on this bus (kSimBus or kAdapterBus): "applies to --bus sim only";
// null when it has one.
std::optional<std::string> whyNotOnBus(const OptionSpec& option, unsigned bus);
// Why an option has no effect in this kind of run (kPerson, kAuto or kCheck); null when it has one.
std::optional<std::string> whyNotInRun(const OptionSpec& option, unsigned run);

}  // namespace app
