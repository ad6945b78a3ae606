#include "app/options/option_table.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "app/outcome/failure_cause.h"
#include "platform/linux/posix_io.h"
#include "update/update.h"

namespace app {

namespace {

// A path, or an optional one.
template <typename Path>
bool path(const std::string& value, Path& into) {
  // Emptiness is the only thing refused; whether the path exists is not looked at here.
  if (value.empty()) return false;
  into = value;
  return true;
}

bool yesNo(const std::string& value, bool& into) {
  const auto is = [&value](std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
  };
  // The comma stores the value, then yields true as the result. Matching is exact, so "True" is
  // refused.
  if (is({"true", "yes", "on", "1"})) return into = true, true;
  if (is({"false", "no", "off", "0"})) return into = false, true;
  return false;
}

bool seconds(const std::string& value, std::chrono::seconds& into) {
  int count = 0;
  const auto [end, code] = std::from_chars(value.data(), value.data() + value.size(), count);
  // Requiring the parse to reach the end refuses "5s", and the error code catches a number too
  // large for int. from_chars does accept a minus sign, so "-5" parses and is stopped by the last
  // test.
  if (value.empty() || code != std::errc() || end != value.data() + value.size() || count < 0) return false;
  into = std::chrono::seconds(count);
  return true;
}

template <typename Kind>
bool word(const std::string& value, std::string_view first, Kind firstKind, std::string_view second,
          Kind secondKind, Kind& into) {
  if (value != first && value != second) return false;
  into = value == first ? firstKind : secondKind;
  return true;
}

// One of the firmware versions the tool has an image for, written as the gauge's answer is shown.
bool firmwareVersion(const std::string& value, std::optional<unsigned>& into) {
  // The text is compared, not parsed, so a version must be spelled just as hexWord writes it. The
  // versions accepted come from DFI_IMAGES, while those shown in help and errors are the row's
  // type name, so the two must be changed together.
  for (const DfiImageOfFirmware& known : DFI_IMAGES) {
    if (value == host::hexWord(known.version)) return into = known.version, true;
  }
  return false;
}

bool isAdapterPath(const std::string& bus) {
  constexpr std::string_view prefix = "/dev/i2c-";
  // all_of is true for an empty range, so without the size test the bare prefix would pass.
  // "/dev/i2c-12" is accepted and "/dev/i2c-1a" is not.
  if (!bus.starts_with(prefix) || bus.size() == prefix.size()) return false;
  return std::all_of(bus.begin() + prefix.size(), bus.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const std::array<OptionSpec, 17> kOptionTable = {{
    {kChoosingTheGauge, InSettings::Yes, "--bus", "", OptionForm::Bus, "sim|/dev/i2c-N", "",
     "The gauge's bus, never assumed: sim for the\n"
     "emulated gauge, or an i2c-dev adapter: its path,\n"
     "N or i2c-N, its name as /sys/class/i2c-dev/*/name\n"
     "holds it, or on a production line serial:SERIAL\n"
     "or port:PORT, which a replug does not change",
     kEveryRun,
     [](Options& o, const std::string& v) { return (v == "sim" || isAdapterPath(v)) && (o.bus = v, true); }},
    {kChoosingTheGauge, InSettings::No, "--list-adapters", "", OptionForm::Switch, "", "",
     "Print the I2C adapters present, one a line:\n"
     "node, name, what it speaks, serial number and\n"
     "port (\"-\" where none); then exit 0",
     kEveryRun, nullptr},
    {kChoosingTheGauge, InSettings::Yes, "--i2c-force", "", OptionForm::Switch, "", "",
     "With an adapter: use the gauge's address even\nwhen a kernel driver holds it",
     kAdapterBus | kPerson | kAuto | kCheck,
     [](Options& o, const std::string& v) { return yesNo(v, o.i2cForce); }},
    {kChoosingTheGauge, InSettings::Yes, "--sim-state", "", OptionForm::Path, "FILE", "",
     "The emulated gauge's state file, made when\n"
     "missing. Default: $XDG_STATE_HOME/battery-dfi-\n"
     "update/sim-gauge.json (XDG_STATE_HOME unset:\n"
     "~/.local/state)",
     kSimBus | kPerson | kAuto | kCheck,
     [](Options& o, const std::string& v) { return path(v, o.simState); }},
    {kFoldersAndSettings, InSettings::Yes, "--root", "", OptionForm::Path, "DIR", "/",
     "The folder that stands for the device's root\n(\\DFI\\x is DIR/DFI/x). Default: {default}", kEveryRun,
     [](Options& o, const std::string& v) { return path(v, o.root); }},
    {kFoldersAndSettings, InSettings::No, "--config", "", OptionForm::Path, "FILE", "",
     "The settings file (see Settings below)", kEveryRun, nullptr},
    {kTheOperator, InSettings::Yes, "--operator", "", OptionForm::Word, "person|auto", "person",
     "{default} (default): the dialog on screen;\nauto: the scripted operator on the terminal", kEveryRun,
     [](Options& o, const std::string& v) {
       return word(v, "person", OperatorKind::Person, "auto", OperatorKind::Auto, o.operatorKind);
     }},
    {kTheOperator, InSettings::No, "--check", "", OptionForm::Switch, "", "",
     "Look, write nothing: the current, the firmware\n"
     "and its image, Impedance Track, ROM mode, the\n"
     "key, and whether the device folder takes a\n"
     "run's files; exit 0 when an update could start\n"
     "now, else 1 with the reason",
     kEveryRun, [](Options& o, const std::string& v) { return yesNo(v, o.check); }},
    {kTheOperator, InSettings::Yes, "--wait-current", "", OptionForm::Seconds, "SECONDS", "0",
     "auto only: how many seconds of clock time to\n"
     "wait, after the first readout, for a current of\n"
     "{allowed current} before tapping Download DFI.\n"
     "Default: {default} (tap after the first readout)",
     kEveryBus | kAuto, [](Options& o, const std::string& v) { return seconds(v, o.waitCurrent); }},
    {kTheOperator, InSettings::Yes, "--fullscreen", "", OptionForm::Switch, "", "",
     "person only: the dialog full screen", kEveryBus | kPerson,
     [](Options& o, const std::string& v) { return yesNo(v, o.fullScreen); }},
    {kTheOperator, InSettings::Yes, "--clock", "", OptionForm::Word, "real|virtual", "real",
     "{default} (default), or virtual: time advances\ninstantly; only with --bus sim and\n--operator auto",
     kEveryRun,
     [](Options& o, const std::string& v) {
       return word(v, "real", ClockKind::Real, "virtual", ClockKind::Virtual, o.clock);
     }},
    {kOutputs, InSettings::Yes, "--trace", "", OptionForm::Path, "FILE", "",
     "Write the device console's trace lines to FILE.\nDefault: not kept (see --verbose)", kEveryRun,
     [](Options& o, const std::string& v) { return path(v, o.trace); }},
    {kOutputs, InSettings::Yes, "--verbose", "-v", OptionForm::Switch, "", "",
     "Show the device console's trace lines on\nstandard error", kEveryRun,
     [](Options& o, const std::string& v) { return yesNo(v, o.verbose); }},
    {kOutputs, InSettings::Yes, "--bus-log", "", OptionForm::Path, "FILE", "",
     "Write one line per bus transfer to FILE (the\nkey's words masked)", kEveryRun,
     [](Options& o, const std::string& v) { return path(v, o.busLog); }},
    {kOutputs, InSettings::Yes, "--report", "", OptionForm::Path, "FILE|-", "",
     "auto and --check only: the run as one JSON\ndocument to FILE; - for standard output",
     kEveryBus | kAuto | kCheck, [](Options& o, const std::string& v) { return path(v, o.report); }},
    {kOutputs, InSettings::Yes, "--syslog-socket", "", OptionForm::Path, "FILE", "/dev/log",
     "The system logger's socket, which every update\nis recorded through. Default: {default}", kEveryRun,
     [](Options& o, const std::string& v) { return path(v, o.syslogSocket); }},
    {kTheJournal, InSettings::No, "--rom-mode-firmware", "", OptionForm::Word, "0x2701|0x3001", "",
     "For a battery found in ROM mode only: its\n"
     "firmware version, when the journal cannot tell\n"
     "it; refused for a gauge that answers normally\n"
     "and when every record names another; command\n"
     "line only",
     kEveryRun, [](Options& o, const std::string& v) { return firmwareVersion(v, o.romModeFirmware); }},
}};

std::string settingName(const OptionSpec& option) {
  std::string name(option.flag.substr(2));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

const OptionSpec* optionNamed(std::string_view name) {
  const auto found = std::find_if(kOptionTable.begin(), kOptionTable.end(), [name](const OptionSpec& option) {
    return option.inSettings == InSettings::Yes && settingName(option) == name;
  });
  return found == kOptionTable.end() ? nullptr : &*found;
}

std::string writtenIn(std::string_view text, std::string_view defaultValue) {
  std::string out(text);
  const auto writeIn = [&out](std::string_view mark, std::string_view value) {
    for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  };
  writeIn(kDefaultMark, defaultValue);
  writeIn("{allowed current}", allowedCurrentText());
  return out;
}

std::string helpOf(const OptionSpec& option) { return writtenIn(option.help, option.defaultValue); }

std::string_view defaultOf(std::string_view name) {
  const OptionSpec* option = optionNamed(name);
  // An unknown name and an option without a default both give an empty view, so the caller cannot
  // tell them apart.
  return option != nullptr ? option->defaultValue : std::string_view();
}

std::string mustBe(const OptionSpec& option) {
  switch (option.form) {
    case OptionForm::Path:
      return "needs a file name";
    case OptionForm::Seconds:
      return "must be a whole number of seconds, 0 or more";
    case OptionForm::Switch:
      return "must be true/false, yes/no, on/off or 1/0";
    case OptionForm::Word:
    case OptionForm::Bus:
      break;
  }
  std::string words(option.typeName);
  // Turns "real|virtual" into "real or virtual". The search resumes where the bar stood, and the
  // inserted text holds no bar, so the loop ends.
  for (std::size_t bar = words.find('|'); bar != std::string::npos; bar = words.find('|', bar))
    words.replace(bar, 1, " or ");
  return "must be " + words;
}

std::optional<std::string> whyNotOnBus(const OptionSpec& option, unsigned bus) {
  if ((option.appliesTo & bus) != 0) return std::nullopt;
  // The row lacks the bit of the bus asked about, so the bit it does have names the answer:
  // --sim-state on an adapter gives "applies to --bus sim only".
  return (option.appliesTo & kSimBus) != 0 ? "applies to --bus sim only" : "applies to --bus /dev/i2c-N only";
}

std::optional<std::string> whyNotInRun(const OptionSpec& option, unsigned run) {
  if ((option.appliesTo & run) != 0) return std::nullopt;
  if (run == kCheck) return "does not apply to --check";
  // The run is person or auto here and its bit is missing, so the other one is named; this relies
  // on the row having one of the two. For --report under a person, the bits kAuto and kCheck give
  // "applies to --operator auto or --check only".
  std::string runs = (option.appliesTo & kPerson) != 0 ? "--operator person" : "--operator auto";
  if ((option.appliesTo & kCheck) != 0) runs += " or --check";
  return "applies to " + runs + " only";
}

}  // namespace app
