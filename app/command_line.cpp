#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/exit_status.h"

namespace app {

namespace {

constexpr std::string_view kFooter = R"(Settings:
  Options may also be set in a settings file, one "name = value" line each (the
  long option's name, with - or _), blank lines and # comments allowed:
  --config FILE, else $XDG_CONFIG_HOME/battery-dfi-update/config (~/.config when
  unset), else /etc/battery-dfi-update.conf. Only the first found is read; an
  option on the command line overrides it. Switches take true or false.

Full-access key:
  The gauge's full-access key is "full_access_key = 0xWWWW 0xWWWW" in the
  settings file, or the environment variable BATTERY_DFI_FULL_ACCESS_KEY (which
  wins over the file). It is never taken from the command line. Without a key
  the auto operator does not start; for a person the dialog opens, and an
  update stops at "Full-access key is not set".

Exit status (the first that applies wins):
  2  nothing was started: a bad option, setting, key or emulated gauge state
     file, an output that is an input, no bus chosen, an adapter that cannot be
     used, no key for the auto operator, or the gauge or the device folder in
     use by another process
  1  auto operator: the update did not succeed (or the current never fell below
     60 mA within --wait-current); --check: no update could start now
  128+N  a signal N, held until the gauge had left ROM mode, ended the run
  3  the update succeeded (or the dialog was closed, or --check found that an
     update could start), but an output asked for (--trace, --bus-log,
     --report, standard output) is incomplete
  0  person operator: the dialog was closed;
     auto operator: the last message box was "Battery DFI update success !" or "!!";
     --check: an update could start now

Signals:
  SIGUSR1 sends message 12500 (WM_USER_CLICKED_OK) to the dialog.
  SIGINT, SIGTERM, SIGHUP and SIGQUIT are held while the gauge is in ROM mode
  (shutdown and sleep are blocked then too): the update first leaves ROM mode.
  A closed standard output never ends an update.

Interrupted updates:
  Every run records what it programs in \DFI\Interrupted\ before the gauge is
  unsealed; a later run finishes a gauge left in ROM mode from that record.)";

// "--full-access-key=..." or "--key": the key is refused before any parser can echo it.
bool namesTheKey(std::string_view argument) {
  if (!argument.starts_with("--")) return false;
  std::string name(argument.substr(2, argument.find('=') - 2));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("key") != std::string::npos;
}

struct ValueOption {
  const char* flag;
  const char* name;
  const char* typeName;
  const char* help;
};

constexpr std::array<ValueOption, 10> kValueOptions = {{
    {"--root", "root", "DIR",
     "Folder that stands for the device's root \\\n(\\DFI\\x is DIR/DFI/x). Default: /"},
    {"--bus", "bus", "sim|/dev/i2c-N",
     "The gauge's bus, never assumed: an i2c-dev adapter,\nor sim for the emulated gauge"},
    {"--sim-state", "sim_state", "FILE",
     "The emulated gauge's state file, created when missing. Default:\n"
     "$XDG_STATE_HOME/battery-dfi-update/sim-gauge.json\n(~/.local/state when XDG_STATE_HOME is unset)"},
    {"--clock", "clock", "real|virtual",
     "real (default), or virtual: time advances instantly;\nonly with --bus sim and --operator auto"},
    {"--operator", "operator", "person|auto",
     "person (default): the dialog on screen;\nauto: the scripted operator on the terminal"},
    {"--wait-current", "wait_current", "SECONDS",
     "auto only: after the first readout, wait up to SECONDS of clock\ntime for a readout of 0 to 59 mA "
     "before tapping Download DFI.\nDefault: 0 (tap after the first readout)"},
    {"--trace", "trace", "FILE",
     "Write the device console's trace lines to FILE.\nDefault: not kept (see --verbose)"},
    {"--bus-log", "bus_log", "FILE", "Write one line per bus transfer to FILE (the key's words masked)"},
    {"--report", "report", "FILE", "auto only: write the run as JSON to FILE"},
    {"--syslog-socket", "syslog_socket", "FILE",
     "The system logger's socket, which every update is recorded\nthrough. Default: /dev/log"},
}};

// The long options a mistyped one is compared with.
constexpr std::array<std::string_view, 17> kLongOptions = {
    "--root",       "--bus",     "--sim-state", "--clock",         "--operator", "--wait-current",
    "--trace",      "--bus-log", "--report",    "--syslog-socket", "--config",   "--i2c-force",
    "--fullscreen", "--verbose", "--check",     "--help",          "--version"};

// Edits between two words, a swap of neighbours counting as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// An unknown option, and the known one it is most likely a typing slip of.
std::string unexpectedArgumentLine(const std::vector<std::string>& remaining, const std::string& fallback) {
  const auto option = std::find_if(remaining.begin(), remaining.end(),
                                   [](const std::string& argument) { return argument.starts_with("-"); });
  if (option == remaining.end()) return fallback;
  const std::string name = option->substr(0, option->find('='));
  std::string_view closest;
  std::size_t best = name.size() / 3 + 1;
  for (const std::string_view known : kLongOptions) {
    const std::size_t distance = editDistance(name, known);
    if (distance < best) {
      best = distance;
      closest = known;
    }
  }
  std::string line = "unknown option " + name;
  if (!closest.empty()) line += "; did you mean " + std::string(closest) + "?";
  return line;
}

}  // namespace

std::optional<CommandLine> parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                            std::ostream& err, int& exitStatus) {
  for (int i = 1; i < argc; ++i) {
    if (namesTheKey(argv[i])) {
      tell(err,
           "the full-access key is never taken from the command line, which every user of this machine "
           "can read; set full_access_key in the settings file or BATTERY_DFI_FULL_ACCESS_KEY");
      exitStatus = kExitBadSetup;
      return std::nullopt;
    }
  }

  CLI::App cli{
      "Rewrites a battery fuel gauge's data flash from a data flash image over I2C, behind one dialog.\n"
      "The bus is always given: --bus /dev/i2c-N for a real gauge, --bus sim for the emulated one.",
      "battery-dfi-update"};
  cli.set_help_flag("-h,--help", "Print this help message and exit");
  cli.set_version_flag("-V,--version", std::string("battery-dfi-update ") + BDU_VERSION);
  cli.footer(std::string(kFooter));
  cli.get_formatter()->column_width(32);
  // An option given twice takes its last value, so a wrapper's defaults can be overridden.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  std::array<std::string, kValueOptions.size()> values;
  std::array<CLI::Option*, kValueOptions.size()> options{};
  for (std::size_t i = 0; i < kValueOptions.size(); ++i) {
    const auto& option = kValueOptions[i];
    options[i] = cli.add_option(option.flag, values[i], option.help)->type_name(option.typeName);
  }
  std::string config;
  auto* configOption =
      cli.add_option("--config", config, "The settings file (see Settings below)")->type_name("FILE");
  bool forceSet = false;
  bool fullScreenSet = false;
  auto* force = cli.add_flag("--i2c-force", forceSet,
                             "With /dev/i2c-N: use the gauge's address even when\na kernel driver holds it");
  auto* fullScreen = cli.add_flag("--fullscreen", fullScreenSet, "person only: show the dialog full screen");
  bool checkSet = false;
  auto* check = cli.add_flag("--check", checkSet,
                             "Look without writing: the current, the firmware and its image,\n"
                             "Impedance Track, ROM mode and the key; exit 0 when an update\n"
                             "could start now, else 1 with the reason");
  bool verboseSet = false;
  auto* verbose =
      cli.add_flag("-v,--verbose", verboseSet, "Show the device console's trace lines on standard error");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    exitStatus = cli.exit(e, out, err);
    return std::nullopt;
  } catch (const CLI::CallForVersion& e) {
    exitStatus = cli.exit(e, out, err);
    return std::nullopt;
  } catch (const CLI::ExtrasError& e) {
    tell(err, unexpectedArgumentLine(cli.remaining(), e.what()) + " (see --help)");
    exitStatus = kExitBadSetup;
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    tell(err, std::string(e.what()) + " (see --help)");
    exitStatus = kExitBadSetup;
    return std::nullopt;
  }

  CommandLine result;
  for (std::size_t i = 0; i < kValueOptions.size(); ++i) {
    if (options[i]->count() > 0) result.values[kValueOptions[i].name] = values[i];
  }
  if (force->count() > 0) result.values["i2c_force"] = "true";
  if (fullScreen->count() > 0) result.values["fullscreen"] = "true";
  if (verbose->count() > 0) result.values["verbose"] = "true";
  result.check = check->count() > 0;
  if (configOption->count() > 0) result.config = config;
  return result;
}

}  // namespace app
