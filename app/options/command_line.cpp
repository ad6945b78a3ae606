#include "app/options/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "app/options/closest_name.h"
#include "app/options/option_table.h"

namespace app {

namespace {

constexpr std::string_view kFooter = R"(Settings:
  Options may also be set in a settings file, one "name = value" line each
  (the long option's name, with - or _), blank lines and # comments allowed:
  --config FILE, else $XDG_CONFIG_HOME/battery-dfi-update/config (~/.config
  when unset), else /etc/battery-dfi-update.conf. Only the first found is
  read; an option on the command line overrides it. Switches take true/false,
  yes/no, on/off or 1/0; a value may stand in double quotes, and a path may
  start with ~ or $HOME.

Full-access key:
  "full_access_key = 0xWWWW 0xWWWW" in the settings file (private to its
  owner: chmod 600), or the environment variable BATTERY_DFI_FULL_ACCESS_KEY,
  which wins over the file; never the command line. Without a key the tool
  does not start; --check needs none.

Exit status (the first that applies wins):
  2      nothing was started: a bad option, setting, key or emulated gauge
         state file, an output refused, no bus chosen, an adapter that cannot
         be used, no key (but for --check), or the gauge or the device folder
         in use by another process
  1      auto: the update did not succeed, or the current never fell below
         60 mA within --wait-current; --check: no update could start now
  128+N  a signal N, held until the gauge had left ROM mode, ended the run
  3      the run succeeded, but an output asked for (--trace, --bus-log,
         --report, standard output) is incomplete
  0      person: the dialog was closed; auto: the last box was "Battery DFI
         update success !" or "!!"; --check: an update could start now

Signals:
  SIGUSR1 is the dialog's outside OK: the dialog shows "User Clicked OK.".
  Every signal that would end the tool (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
  SIGUSR2, SIGALRM, SIGPWR, the real-time signals, ...; SIGSEGV and the other
  fault signals only when another process sent them) is held from the key
  until ROM mode is left, and Ctrl-Z is ignored then (shutdown and sleep are
  blocked too): the open message box is answered OK and the update first
  leaves ROM mode. A closed standard output never ends an update.

Interrupted updates:
  A record in \DFI\Interrupted\ stands for a battery a run here left in ROM
  mode, for as long as it is there; a later run finishes that battery with
  the image it would program now for the record's firmware version. --check
  lists the pending records.)";

// "--full-access-key=..." or "--key": the key is refused before any parser can echo it.
bool namesTheKey(std::string_view argument) {
  if (!argument.starts_with("--")) return false;
  // Without an equals sign find returns npos, and the huge count makes substr take the rest. In
  // --full-access-key=x the sign is at index 17, so 15 characters are taken.
  std::string name(argument.substr(2, argument.find('=') - 2));
  // The parameter is unsigned char because tolower is undefined for most negative values; lower
  // case makes --KEY match too.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  // Any long name containing "key" is refused, so a new option must not have those letters in its
  // name.
  return name.find("key") != std::string::npos;
}

// An unknown option, and the known one it is most likely a typing slip of.
std::string unexpectedArgumentLine(const std::vector<std::string>& remaining, const std::string& fallback) {
  const auto option = std::find_if(remaining.begin(), remaining.end(),
                                   [](const std::string& argument) { return argument.starts_with("-"); });
  if (option == remaining.end()) return fallback;
  // The value is cut off, so it is neither echoed nor counted as edits: --wait-curent=5 is
  // compared as --wait-curent, one edit from --wait-current.
  const std::string name = option->substr(0, option->find('='));
  std::vector<std::string_view> known;
  for (const auto& row : kOptionTable) known.push_back(row.flag);
  // These two are set on the parser directly, not in the loop over the table, so they are added
  // here to be suggested as well.
  known.insert(known.end(), {"--help", "--version"});
  const std::string_view closest = closestName(name, known);
  std::string line = "unknown option " + name;
  if (!closest.empty()) line += "; did you mean " + std::string(closest) + "?";
  return line;
}

}  // namespace

// Compares flags by their text, since given is keyed by row addresses. The pointer returned stays
// valid only while this CommandLine keeps the entry; null means the option was not given.
const std::string* CommandLine::value(std::string_view flag) const {
  for (const auto& [option, text] : given) {
    if (option->flag == flag) return &text;
  }
  return nullptr;
}

CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    if (namesTheKey(argv[i])) {
      result.stop = HostError{Refusal::Setup,
                              "the full-access key is never taken from the command line, which every user of "
                              "this machine can read; set full_access_key in the settings file or "
                              "BATTERY_DFI_FULL_ACCESS_KEY"};
      return result;
    }
  }

  CLI::App cli{
      "Rewrites a battery fuel gauge's data flash from a data flash image (DFI)\n"
      "over I2C, behind one dialog. The bus is always given: --bus /dev/i2c-N\n"
      "(or N) for a real gauge, --bus sim for the emulated one.",
      "battery-dfi-update"};
  constexpr std::string_view kGeneral = "General";
  cli.set_help_flag("-h,--help", "Print this help and exit")->group(std::string(kGeneral));
  cli.set_version_flag("-V,--version", std::string("battery-dfi-update ") + BDU_VERSION,
                       "Print the version and exit")
      ->group(std::string(kGeneral));
  cli.footer(std::string(kFooter));
  // Within 80 columns: 30 for the option, 48 for its text.
  cli.get_formatter()->column_width(30);
  // An option given twice takes its last value, so a wrapper's defaults can be overridden.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::array<CLI::Option*, kOptionTable.size()> options{};
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    const auto& option = kOptionTable[i];
    const std::string flags = option.shortFlag.empty()
                                  ? std::string(option.flag)
                                  : std::string(option.shortFlag) + "," + std::string(option.flag);
    options[i] = option.form == OptionForm::Switch
                     ? cli.add_flag(flags)
                     : cli.add_option(flags)->type_name(std::string(option.typeName));
    options[i]->description(helpOf(option));
    options[i]->group(std::string(option.group));
  }

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.stop = HostError{Refusal::Setup, "", cli.exit(e, out, out)};
  } catch (const CLI::CallForVersion& e) {
    result.stop = HostError{Refusal::Setup, "", cli.exit(e, out, out)};
  } catch (const CLI::ExtrasError& e) {
    result.stop =
        HostError{Refusal::Setup, unexpectedArgumentLine(cli.remaining(), e.what()) + " (see --help)"};
  } catch (const CLI::ParseError& e) {
    result.stop = HostError{Refusal::Setup, std::string(e.what()) + " (see --help)"};
  }
  // What the parser took, even before a bad argument: whether the run is a person's is told from it.
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    if (options[i]->empty()) continue;
    result.given[&kOptionTable[i]] =
        kOptionTable[i].form == OptionForm::Switch ? "true" : options[i]->results().back();
  }
  return result;
}

}  // namespace app
