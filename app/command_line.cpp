/*
 * Turns the program's arguments into a CommandLine, or into an exit status when the run should end
 * at once. Arguments that name the key are refused first, then the parser is built from the option
 * table and run, and its exceptions are mapped to messages and statuses. Only options that were
 * really given reach the result, so what is absent can still come from elsewhere. For an unknown
 * option, the nearest known one by edit distance is suggested.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/exit_status.h"
#include "app/option_table.h"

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
  the tool does not start, for a person or the auto operator alike; --check
  needs none.

Exit status (the first that applies wins):
  2  nothing was started: a bad option, setting, key or emulated gauge state
     file, an output that is an input, no bus chosen, an adapter that cannot be
     used, no key, or the gauge or the device folder in use by another
     process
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
  // Only the name is searched, not the value: "--config=key.conf" passes, "--Full-Access-Key=1"
  // does not. Since any long name containing "key" is refused, no option in the table can have
  // such a name.
  if (!argument.starts_with("--")) return false;
  // Without "=", find gives npos, and the resulting huge length is cut by substr to the rest of
  // the text.
  std::string name(argument.substr(2, argument.find('=') - 2));
  // The parameter is an unsigned char because tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("key") != std::string::npos;
}

// Edits between two words, a swap of neighbours counting as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b. The first
  // row and column are the cost against an empty word, which is its length; each other cell needs
  // its upper and left neighbours filled first.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The three choices are dropping a character of a, adding one of b, and replacing one by the
      // other, which is free when they are equal.
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Counts two swapped neighbours as one edit: "--chekc" is 1 away from "--check", where
      // replacing both letters would make it 2.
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
  // With no dashed argument left over, the surplus is a stray word and the parser's own message is
  // used.
  if (option == remaining.end()) return fallback;
  const std::string name = option->substr(0, option->find('='));
  std::string_view closest;
  // The allowed distance grows with the length of the name. "--chekc" has 7 characters, so the
  // bound is 7 / 3 + 1 = 3, and as the test below is strict, at most 2 edits are accepted.
  std::size_t best = name.size() / 3 + 1;
  std::vector<std::string_view> known;
  for (const auto& row : kOptionTable) known.push_back(row.flag);
  // These two are registered with the parser directly and not through the table, so they are added
  // here to be suggested as well.
  known.insert(known.end(), {"--help", "--version"});
  for (const std::string_view flag : known) {
    const std::size_t distance = editDistance(name, flag);
    // Being strict, this keeps the earlier flag when two are equally near.
    if (distance < best) {
      best = distance;
      closest = flag;
    }
  }
  std::string line = "unknown option " + name;
  if (!closest.empty()) line += "; did you mean " + std::string(closest) + "?";
  return line;
}

}  // namespace

// An empty result means the program should end with `exitStatus`, which is set on each such path;
// on success it is left untouched. Asking for help or the version also ends this way, though it is
// no error.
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

  // The parser keeps references to these elements and writes through them during parse, so they
  // must outlive it and must not move, which arrays of fixed size ensure. The index ties a table
  // row to its value, its switch and its parser option.
  std::array<std::string, kOptionTable.size()> values;
  std::array<bool, kOptionTable.size()> switches{};
  std::array<CLI::Option*, kOptionTable.size()> given{};
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    const auto& option = kOptionTable[i];
    const std::string flags = option.shortFlag.empty()
                                  ? std::string(option.flag)
                                  : std::string(option.shortFlag) + "," + std::string(option.flag);
    const std::string help(option.help);
    given[i] = option.kind == OptionKind::Value
                   ? cli.add_option(flags, values[i], help)->type_name(std::string(option.typeName))
                   : cli.add_flag(flags, switches[i], help);
  }

  // Every exception type caught here derives from ParseError, so that one has to come last; placed
  // earlier it would report a request for help as a bad option.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    exitStatus = cli.exit(e, out, err);
    return std::nullopt;
  } catch (const CLI::CallForVersion& e) {
    exitStatus = cli.exit(e, out, err);
    return std::nullopt;
  } catch (const CLI::ExtrasError& e) {
    // remaining() holds the arguments the parser could not place, which the suggestion is drawn
    // from.
    tell(err, unexpectedArgumentLine(cli.remaining(), e.what()) + " (see --help)");
    exitStatus = kExitBadSetup;
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    tell(err, std::string(e.what()) + " (see --help)");
    exitStatus = kExitBadSetup;
    return std::nullopt;
  }

  CommandLine result;
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    const auto& option = kOptionTable[i];
    // An option that was not given is left out, not stored empty, so it does not override a value
    // from the settings file.
    if (given[i]->count() == 0) continue;
    // These two get fields of their own; the other options go into the map under the table's name,
    // with a given switch stored as "true".
    if (option.flag == "--check") {
      result.check = true;
    } else if (option.flag == "--config") {
      result.config = values[i];
    } else {
      result.values[std::string(option.name)] = option.kind == OptionKind::Value ? values[i] : "true";
    }
  }
  return result;
}

}  // namespace app
