#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/options/command_line.h"
#include "app/options/configuration.h"
#include "app/options/key_setting.h"
#include "app/options/settings_file.h"
#include "tests/support/temp_dir.h"

namespace {

using app::ClockKind;
using app::OperatorKind;

// A well-formed key, for the case where the environment's key is good and the file's is not.
constexpr const char* kKeyText = "0xBEEF 0xCAFE";

// A settings text that must be refused, and how its error must begin. The rest of the message is
// left free, apart from the check that no key word appears in it.
struct Bad {
  const char* text;
  const char* why;
};

// The text mixes what the parser has to tolerate: a comment, a blank line, outer spaces, a
// carriage return before the line end, and hyphens for underscores. Values are looked up under the
// underscore spelling, and an empty value is kept as an empty string rather than dropped.
TEST(SettingsFile, ReadsNameValueLinesCommentsAndBothSpellings) {
  const auto file = app::parseSettings(
      "# a comment\n\n  root = /srv/device  \r\nsim-state=/tmp/s.json\nfull_access_key = 0x1 "
      "0x2\nwait_current =\n",
      "conf");
  ASSERT_TRUE(file) << file.error().line;
  EXPECT_EQ(file->values.at("root").value, "/srv/device");
  EXPECT_EQ(file->values.at("sim_state").value, "/tmp/s.json");
  EXPECT_EQ(file->values.at("full_access_key").value, "0x1 0x2");
  EXPECT_EQ(file->values.at("wait_current").value, "");
  EXPECT_EQ(file->origin("sim_state"), "conf:4: sim_state");
}

TEST(SettingsFile, RefusesBadLinesWithoutQuotingThem) {
  for (const Bad& bad :
       {Bad{"full_access_key 0xBEEF 0xCAFE\n", "conf:1: not a setting"},
        Bad{"root = /\n0xBEEF 0xCAFE = x\n", "conf:2: not a setting"},
        Bad{"= 0xBEEF 0xCAFE\n", "conf:1: not a setting"},
        Bad{"full-access-key = 0xBEEF 0xCAFE\nfull_access_key = 0xBEEF 0xCAFE\n",
            "conf:2: full_access_key is set a second time"},
        Bad{"colour = blue\n", "conf:1: unknown setting colour"},
        Bad{"config = other\n", "conf:1: unknown setting config"},
        Bad{"full_acess_key = 0xBEEF 0xCAFE\n",
            "conf:1: unknown setting full_acess_key; did you mean full_access_key?"},
        Bad{"wait-curent = 5\n", "conf:1: unknown setting wait_curent; did you mean wait_current?"},
        // Left in the file from an earlier battery, it would name the next one's firmware.
        Bad{"rom-mode-firmware = 0x3001\n",
            "conf:1: rom_mode_firmware is not a setting: a setting outlives the battery it was meant for; "
            "give --rom-mode-firmware for the one run"}}) {
    const auto parsed = app::parseSettings(bad.text, "conf");
    EXPECT_FALSE(parsed) << bad.text;
    const std::string& error = parsed.error().line;
    EXPECT_TRUE(error.starts_with(bad.why)) << error;
    EXPECT_EQ(error.find("BEEF"), std::string::npos) << error;
  }
}

TEST(SettingsFile, IsFoundGivenThenUserThenSystem) {
  test::TempDir folder;
  const auto user = folder.path() / "xdg" / "battery-dfi-update" / "config";
  const auto system = folder.path() / "system.conf";
  std::map<std::string, std::string> variables{{"XDG_CONFIG_HOME", (folder.path() / "xdg").string()}};
  // The lambda holds the map by reference, so assigning to variables later in the test changes
  // what this same environment answers.
  app::Environment environment{[&variables](const std::string& name) -> std::optional<std::string> {
                                 const auto it = variables.find(name);
                                 return it == variables.end() ? std::nullopt : std::optional(it->second);
                               },
                               system};
  // Neither candidate exists yet. The files are then created from the lowest rank up, so each new
  // result shows the later file taking over from the earlier one.
  EXPECT_EQ(app::findSettingsFile(std::nullopt, environment), std::nullopt);
  std::ofstream(system) << "";
  EXPECT_EQ(app::findSettingsFile(std::nullopt, environment), system);
  std::filesystem::create_directories(user.parent_path());
  std::ofstream(user) << "";
  EXPECT_EQ(app::findSettingsFile(std::nullopt, environment), user);
  // No file named "given" is ever created: an explicit path is returned as it stands, ahead of the
  // user's file. Its absence comes to light on loading, as the missing file below shows.
  EXPECT_EQ(app::findSettingsFile(folder.path() / "given", environment), folder.path() / "given");
  // Without XDG_CONFIG_HOME the user's file is under HOME/.config.
  variables = {{"HOME", folder.path().string()}};
  std::filesystem::create_directories(folder.path() / ".config" / "battery-dfi-update");
  std::ofstream(folder.path() / ".config" / "battery-dfi-update" / "config") << "";
  EXPECT_EQ(app::findSettingsFile(std::nullopt, environment),
            folder.path() / ".config" / "battery-dfi-update" / "config");

  const auto missing = app::loadSettings(folder.path() / "missing");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error().line, (folder.path() / "missing").string() + ": no such settings file");
}

// Resolves a command line and a settings text in a fresh folder that stands for the root.
class Resolve : public ::testing::Test {
 protected:
  // A run must choose its bus; where neither the arguments nor the settings do, the emulated gauge's.
  std::optional<app::Options> resolve(std::vector<std::string> arguments, const std::string& settings = "") {
    // The search is for the literal text "bus =", so a settings text that chooses a bus must be
    // written with that space, or the added --bus sim would override it.
    if (chooseBus && std::find(arguments.begin(), arguments.end(), "--bus") == arguments.end() &&
        settings.find("bus =") == std::string::npos)
      arguments.insert(arguments.end(), {"--bus", "sim"});
    arguments.insert(arguments.begin(), "battery-dfi-update");
    // These pointers refer into the strings of arguments, so they are taken after the last
    // insertion; inserting later could move the strings and leave them dangling.
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out;
    const auto commandLine = app::parseCommandLine(static_cast<int>(argv.size()), argv.data(), out);
    // The command line can end the run by itself, before any settings are read. This is the one
    // path that sets exitStatus.
    if (commandLine.stop) {
      error = commandLine.stop->line;
      exitStatus = commandLine.stop->status;
      return std::nullopt;
    }
    // The outer optional tells whether there is a settings file at all, the inner result whether
    // it parsed. Hence the double dereference below, and the null pointer when the text is empty.
    std::optional<app::Result<app::SettingsFile>> file;
    if (!settings.empty()) {
      file = app::parseSettings(settings, "conf");
      if (!*file) {
        error = file->error().line;
        return std::nullopt;
      }
    }
    auto options = app::resolveOptions(commandLine, file ? &**file : nullptr, environment);
    if (!options) {
      error = options.error().line;
      return std::nullopt;
    }
    return *options;
  }

  // Declared before variables, whose initialiser uses its path; members are initialised in order
  // of declaration.
  test::TempDir folder;
  std::map<std::string, std::string> variables{{"HOME", folder.path().string()}};
  // Looks names up in variables at the time of the call, so a test can change them between two
  // calls to resolve().
  app::Environment environment{[this](const std::string& name) -> std::optional<std::string> {
    const auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional(it->second);
  }};
  bool chooseBus = true;
  // Holds the text of the latest failure. A successful call does not clear it, so it means
  // something only after resolve() has returned nothing.
  std::string error;
  int exitStatus = 0;
};

TEST_F(Resolve, DefaultsWithoutOptionsOrSettings) {
  const auto options = resolve({});
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->root, "/");
  EXPECT_TRUE(options->simulated());
  // With just HOME set, the state path falls back to .local/state below it; XDG_STATE_HOME, once
  // set, takes precedence.
  EXPECT_EQ(options->simState, folder.path() / ".local/state/battery-dfi-update/sim-gauge.json");
  EXPECT_EQ(options->clock, ClockKind::Real);
  EXPECT_EQ(options->operatorKind, OperatorKind::Person);
  EXPECT_FALSE(options->trace || options->busLog || options->report || options->key);
  variables["XDG_STATE_HOME"] = "/var/state";
  EXPECT_EQ(resolve({})->simState, "/var/state/battery-dfi-update/sim-gauge.json");
  // With neither variable set there is no default place for the emulated gauge's state, so the run
  // is refused rather than given a made-up path.
  variables = {};
  EXPECT_FALSE(resolve({}));
  EXPECT_TRUE(error.starts_with("--sim-state: neither XDG_STATE_HOME nor HOME is set")) << error;
}

TEST_F(Resolve, WithoutABusItRefusesAndListsTheAdaptersPresent) {
  chooseBus = false;
  const auto devices = folder.path() / "dev";
  environment.adapters.devices = devices;
  // The file to edit is named: the one read, else the system's.
  const auto how = [](const std::string& file) {
    return "no bus chosen: give --bus /dev/i2c-N (or N, or the adapter's name) for a real gauge or --bus sim "
           "for the emulated one, or set bus = in " +
           file + "; ";
  };
  EXPECT_FALSE(resolve({"--operator", "auto"}));
  EXPECT_EQ(error, how(environment.systemSettings.string()) + "no I2C adapter is present in " +
                       devices.string() + " (sudo modprobe i2c-dev makes them appear)");
  std::filesystem::create_directories(devices);
  for (const char* name : {"i2c-10", "i2c-2", "i2c-x", "tty0", "i2c-0"}) std::ofstream(devices / name) << "";
  EXPECT_FALSE(resolve({}, "operator = auto\n"));
  EXPECT_EQ(error, how("conf") + "adapters present: " + (devices / "i2c-0").string() + ", " +
                       (devices / "i2c-2").string() + ", " + (devices / "i2c-10").string());
  // Either place chooses it.
  EXPECT_TRUE(resolve({}, "bus = sim\n")) << error;
  EXPECT_TRUE(resolve({"--bus", "sim"})) << error;
}

// As i2c-tools take one: a number, or the node's name, is that node.
TEST_F(Resolve, AnAdapterIsChosenByItsNumber) {
  environment.adapters.devices = folder.path() / "dev";
  for (const auto& [given, node] : std::vector<std::pair<std::string, std::string>>{
           {"1", "i2c-1"}, {"i2c-1", "i2c-1"}, {"10", "i2c-10"}}) {
    chooseBus = false;
    const auto resolved = resolve({"--bus", given, "--operator", "auto"});
    ASSERT_TRUE(resolved) << error;
    EXPECT_EQ(resolved->bus, (folder.path() / "dev" / node).string());
  }
}

// Settings as a person writes them: a quoted value is the text inside, a path may start at home.
TEST_F(Resolve, SettingsAsAPersonWritesThem) {
  const auto home = folder.path().string();
  std::filesystem::create_directory(folder.path() / "station one");
  chooseBus = false;
  auto resolved = resolve({"--operator", "auto"},
                          "bus = \"sim\"\nsim_state = ~/.local/state/gauge.json\ntrace = $HOME/trace.txt\n"
                          "root = \"~/station one\"\n");
  ASSERT_TRUE(resolved) << error;
  EXPECT_TRUE(resolved->simulated());
  EXPECT_EQ(resolved->simState, home + "/.local/state/gauge.json");
  EXPECT_EQ(resolved->trace, home + "/trace.txt");
  EXPECT_EQ(resolved->root, home + "/station one");
  for (const char* wrong : {"bus = \"sim\n", "bus = sim\"\n", "bus = \"s\"im\"\n"}) {
    chooseBus = false;
    EXPECT_FALSE(resolve({"--operator", "auto"}, wrong)) << wrong;
    EXPECT_EQ(error, "conf:1: bus is quoted wrong: write the value bare or in one pair of \"\"") << wrong;
  }
  variables.erase("HOME");
  variables["XDG_STATE_HOME"] = "/var/state";
  EXPECT_FALSE(resolve({}, "trace = ~/trace.txt\n"));
  EXPECT_EQ(error, "conf:1: trace: starts with the home folder, and HOME is not set");
}

// As i2c-tools take one: a USB adapter's number changes with the order it was plugged in, its
// serial number and the port it is plugged into do not.
TEST_F(Resolve, AnAdapterIsChosenByItsNameWhenExactlyOneHasIt) {
  const auto devices = folder.path() / "dev";
  const auto names = folder.path() / "sys-class-i2c-dev";
  environment.adapters.devices = devices;
  environment.adapters.names = names;
  std::filesystem::create_directories(devices);
  // A bridge's adapter sits below its HID device, whose uevent carries the USB serial and port.
  const auto plug = [&](const std::string& node, const std::string& name, const std::string& uevent) {
    std::ofstream(devices / node) << "";
    std::filesystem::create_directories(names / node);
    std::ofstream(names / node / "name") << name << "\n";
    if (uevent.empty()) return;
    const auto hid = folder.path() / "sys-devices" / ("hid-" + node);
    std::filesystem::create_directories(hid / node);
    std::ofstream(hid / "uevent") << "DRIVER=cp2112\n" << uevent;
    std::filesystem::create_directory_symlink(hid / node, names / node / "device");
  };
  plug("i2c-0", "CP2112 SMBus Bridge on hidraw3", "HID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=00A1B2\n");
  plug("i2c-3", "SMBus stub driver", "");
  plug("i2c-5", "SMBus stub driver", "");
  const std::string present =
      "; adapters present: " + (devices / "i2c-0").string() +
      " (CP2112 SMBus Bridge on hidraw3, serial 00A1B2, port usb-0000:00:14.0-2/input0), " +
      (devices / "i2c-3").string() + " (SMBus stub driver), " + (devices / "i2c-5").string() +
      " (SMBus stub driver)";
  const auto choose =
      [&](const std::vector<std::tuple<std::vector<std::string>, std::string, std::string, std::string>>&
              cases) {
        for (const auto& [arguments, settings, chosen, why] : cases) {
          SCOPED_TRACE(arguments.empty() ? settings : arguments.back());
          std::vector<std::string> given = arguments;
          given.insert(given.end(), {"--operator", "auto"});
          chooseBus = false;
          const auto resolved = resolve(given, settings);
          if (chosen.empty()) {
            EXPECT_FALSE(resolved);
            EXPECT_EQ(error, why);
          } else {
            ASSERT_TRUE(resolved) << error;
            EXPECT_EQ(resolved->bus, (devices / chosen).string());
          }
        }
      };
  choose({
      {{"--bus", "CP2112 SMBus Bridge on hidraw3"}, "", "i2c-0", ""},
      {{}, "bus = CP2112 SMBus Bridge on hidraw3\n", "i2c-0", ""},
      // Named before a replug gave it another hidraw number: still the one bridge there is.
      {{"--bus", "CP2112 SMBus Bridge on hidraw0"}, "", "i2c-0", ""},
      {{"--bus", "serial:00A1B2"}, "", "i2c-0", ""},
      {{"--bus", "port:usb-0000:00:14.0-2/input0"}, "", "i2c-0", ""},
      {{"--bus", "CP2112 SMBus Bridge"},
       "",
       "",
       "--bus: no I2C adapter is named \"CP2112 SMBus Bridge\"" + present},
      {{"--bus", "serial:00A1B3"},
       "",
       "",
       "--bus: no I2C adapter has the serial number \"00A1B3\"" + present},
      {{"--bus", "SMBus stub driver"},
       "",
       "",
       "--bus: 2 I2C adapters are named \"SMBus stub driver\": give one by its path" + present},
  });
  // A second bridge of the same kind: its name no longer tells them apart, its serial and port do.
  plug("i2c-6", "CP2112 SMBus Bridge on hidraw4", "HID_PHYS=usb-0000:00:14.0-3/input0\nHID_UNIQ=00C3D4\n");
  const std::string both = present + ", " + (devices / "i2c-6").string() +
                           " (CP2112 SMBus Bridge on hidraw4, serial 00C3D4, port usb-0000:00:14.0-3/input0)";
  choose({
      {{"--bus", "serial:00C3D4"}, "", "i2c-6", ""},
      {{"--bus", "port:usb-0000:00:14.0-2/input0"}, "", "i2c-0", ""},
      {{"--bus", "CP2112 SMBus Bridge on hidraw3"},
       "",
       "",
       "--bus: 2 I2C adapters are named \"CP2112 SMBus Bridge on hidrawN\" (the number follows plug order): "
       "give one by serial:, port: or its path" +
           both},
  });
}

TEST_F(Resolve, OptionsOverrideSettings) {
  // The root has to be an existing folder, so the fixture's own is used. The virtual clock is
  // accepted because the operator is auto and resolve() adds the emulated bus.
  const std::string settings =
      "operator = auto\nclock = virtual\nwait_current = 7\nroot = " + folder.path().string() +
      "\ntrace = from-file\n";
  const auto fromFile = resolve({}, settings);
  ASSERT_TRUE(fromFile) << error;
  EXPECT_EQ(fromFile->operatorKind, OperatorKind::Auto);
  EXPECT_EQ(fromFile->clock, ClockKind::Virtual);
  EXPECT_EQ(fromFile->waitCurrent, std::chrono::seconds(7));
  EXPECT_EQ(fromFile->root, folder.path());
  EXPECT_EQ(fromFile->trace, "from-file");

  // Three of the file's values are overridden, one of them back to the default clock, which shows
  // that a given option counts even when it equals the default.
  const auto overridden = resolve({"--wait-current", "9", "--trace", "given", "--clock", "real"}, settings);
  ASSERT_TRUE(overridden) << error;
  EXPECT_EQ(overridden->waitCurrent, std::chrono::seconds(9));
  EXPECT_EQ(overridden->trace, "given");
  EXPECT_EQ(overridden->clock, ClockKind::Real);
}

TEST_F(Resolve, KeyFromTheEnvironmentWinsOverTheFile) {
  const auto fromFile = resolve({}, "full_access_key = 0x1234 0x5678\n");
  // The key is optional within the options, so both are checked before it is dereferenced.
  ASSERT_TRUE(fromFile && fromFile->key) << error;
  EXPECT_EQ(fromFile->key->first, 0x1234);
  variables["BATTERY_DFI_FULL_ACCESS_KEY"] = "0xAAAA 0x5555";
  const auto fromEnvironment = resolve({}, "full_access_key = 0x1234 0x5678\n");
  ASSERT_TRUE(fromEnvironment && fromEnvironment->key) << error;
  EXPECT_EQ(fromEnvironment->key->first, 0xAAAA);
  EXPECT_EQ(fromEnvironment->key->second, 0x5555);
  // Set but empty counts as unset.
  variables["BATTERY_DFI_FULL_ACCESS_KEY"] = "";
  // With the environment's key empty, the file's key is used again; without a file there is then
  // no key at all, and that is not an error.
  EXPECT_EQ(resolve({}, "full_access_key = 0x1234 0x5678\n")->key->first, 0x1234);
  EXPECT_FALSE(resolve({})->key);
}

TEST_F(Resolve, MalformedKeyStopsWithoutEchoingIt) {
  // In turn: one word, three words, a word of five digits, words without 0x, and nothing at all.
  for (const std::string bad : {"0xBEEF", "0xBEEF 0xCAFE 0x1", "0xBEEF 0xCAFEE", "BEEF CAFE", ""}) {
    EXPECT_FALSE(resolve({}, "full_access_key = " + bad + "\n"));
    // The whole line is compared, so the message can hold the origin and the fixed hint but no
    // part of the value.
    EXPECT_EQ(error, "conf:1: full_access_key: the full-access key " + std::string(app::kKeyFormatHint));
    // An empty variable counts as unset and would not be refused, so the empty row tries a single
    // word here instead.
    variables["BATTERY_DFI_FULL_ACCESS_KEY"] = bad.empty() ? "0xBEEF" : bad;
    EXPECT_FALSE(resolve({}));
    EXPECT_EQ(error, "BATTERY_DFI_FULL_ACCESS_KEY: the full-access key " + std::string(app::kKeyFormatHint));
    // Removed so that the next round's file holds the sole key again.
    variables.erase("BATTERY_DFI_FULL_ACCESS_KEY");
  }
  // A bad key in the file is a fault even when the environment's key would win.
  variables["BATTERY_DFI_FULL_ACCESS_KEY"] = kKeyText;
  EXPECT_FALSE(resolve({}, "full_access_key = 0xBEEF\n"));
}

TEST_F(Resolve, KeyIsNeverAnOption) {
  // Different spellings a user might try: with the value attached, shortened, with underscores, in
  // capitals. The separate 0xCAFE that follows stands for the second half of a key typed without
  // quotes.
  for (const char* attempt :
       {"--full-access-key=0xBEEF 0xCAFE", "--key", "--full_access_key", "--KEY=0xBEEF"}) {
    EXPECT_FALSE(resolve({attempt, "0xCAFE"}));
    // Status 2 is set only where the command line stops the run, so the refusal comes before
    // settings or environment are looked at.
    EXPECT_EQ(exitStatus, 2);
    EXPECT_NE(error.find("never taken from the command line, which every user of this machine can read"),
              std::string::npos);
    EXPECT_EQ(error.find("BEEF"), std::string::npos) << error;
  }
}

TEST_F(Resolve, RefusesBadValuesNamingWhereTheyCameFrom) {
  for (const auto& [arguments, settings, why] :
       std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
           {{"--bus", "/dev/i2c-"}, "", "--bus: must be sim or /dev/i2c-N"},
           {{"--bus", "/dev/i2c-1x"}, "", "--bus: must be sim or /dev/i2c-N"},
           {{}, "bus = /dev/sda\n", "conf:1: bus: must be sim or /dev/i2c-N"},
           {{"--clock", "fast"}, "", "--clock: must be real or virtual"},
           {{"--operator", "robot"}, "", "--operator: must be person or auto"},
           {{"--operator", "auto", "--wait-current", "-1"}, "", "--wait-current: must be a whole number"},
           {{"--operator", "auto", "--wait-current", "1.5"}, "", "--wait-current: must be a whole number"},
           {{"--operator", "auto", "--wait-current", "99999999999"},
            "",
            "--wait-current: must be a whole number"},
           {{}, "fullscreen = maybe\n", "conf:1: fullscreen: must be true/false, yes/no, on/off or 1/0"},
           {{"--trace", ""}, "", "--trace: needs a file name"},
           {{"--root", "/no/such/folder"}, "", "--root: /no/such/folder is not a folder"},
           {{"--clock", "virtual"}, "", "--clock virtual needs --bus sim and --operator auto"},
           {{"--clock", "virtual", "--operator", "auto", "--bus", "/dev/i2c-1"},
            "",
            "--clock virtual needs --bus sim and --operator auto"},
           {{"--operator", "auto"},
            "clock = virtual\nbus = /dev/i2c-3\n",
            "--clock virtual needs --bus sim and --operator auto"},
       }) {
    EXPECT_FALSE(resolve(arguments, settings)) << why;
    EXPECT_TRUE(error.starts_with(why)) << error;
  }
}

TEST_F(Resolve, OptionsThatDoNotApplyAreRefusedOnTheCommandLineAndIgnoredInTheFile) {
  for (const auto& [arguments, why] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--wait-current", "5"}, "--wait-current: applies to --operator auto only"},
           {{"--report", "r.json"}, "--report: applies to --operator auto or --check only"},
           {{"--operator", "auto", "--fullscreen"}, "--fullscreen: applies to --operator person only"},
           {{"--i2c-force"}, "--i2c-force: applies to --bus /dev/i2c-N only"},
           {{"--bus", "/dev/i2c-2", "--sim-state", "s.json"}, "--sim-state: applies to --bus sim only"},
       }) {
    EXPECT_FALSE(resolve(arguments)) << why;
    EXPECT_EQ(error, why);
  }
  // The operator is a person and the bus is emulated here, so none of the three settings applies.
  // They leave the defaults in place: no wait, no report, no forcing. One settings file can thus
  // serve different kinds of run.
  const auto options = resolve({}, "wait_current = 5\nreport = r.json\ni2c_force = yes\n");
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->waitCurrent.count(), 0);
  EXPECT_FALSE(options->report);
  EXPECT_FALSE(options->i2cForce);
  // The reverse case: with a real bus, --i2c-force is accepted and sim_state in the file is passed
  // over, while fullscreen takes effect because the operator is still a person.
  const auto adapter =
      resolve({"--bus", "/dev/i2c-2", "--i2c-force"}, "sim_state = s.json\nfullscreen = on\n");
  ASSERT_TRUE(adapter) << error;
  EXPECT_TRUE(adapter->i2cForce);
  EXPECT_TRUE(adapter->fullScreen);
  EXPECT_EQ(adapter->bus, "/dev/i2c-2");
}

}  // namespace
