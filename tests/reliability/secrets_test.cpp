#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "tests/support/child_process.h"
#include "tests/support/scripted_run.h"

namespace {

using test::ScriptedRun;

// Words that stand nowhere in the images, the tool's texts or the bus traffic but the key's.
constexpr std::uint16_t kKey[] = {0xD4B7, 0x61E9};

std::string hex(unsigned value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Every way a word could be written: hex in either case with or without 0x, decimal, and its
// bytes as the bus log writes them (low byte first on the wire, either order to be safe).
std::vector<std::regex> spellings(std::uint16_t word) {
  const unsigned high = word >> 8;
  const unsigned low = word & 0xFF;
  std::vector<std::string> patterns = {
      hex(word, "%04x"),
      std::string("(^|[^0-9])") + std::to_string(word) + "($|[^0-9])",
      "0x" + hex(low, "%02x") + " 0x" + hex(high, "%02x"),
      "0x" + hex(high, "%02x") + " 0x" + hex(low, "%02x"),
  };
  std::vector<std::regex> result;
  for (const auto& pattern : patterns) result.emplace_back(pattern, std::regex::icase);
  return result;
}

bool imagesHold(std::uint16_t word) {
  const std::uint8_t high = word >> 8;
  const std::uint8_t low = word & 0xFF;
  for (const auto& image : {test::image127(), test::image130()}) {
    for (std::size_t i = 0; i + 1 < image.size(); ++i) {
      if ((image[i] == low && image[i + 1] == high) || (image[i] == high && image[i + 1] == low)) return true;
    }
  }
  return false;
}

struct KeyCase {
  const char* name;
  bool fromEnvironment;
  bool refuseARow;
  // Without --trace the trace goes to the process's standard error: the tool runs as a process.
  bool traceToStandardError;
};

std::vector<std::string> traceOnStandardError(std::vector<std::string> arguments) {
  const auto it = std::find(arguments.begin(), arguments.end(), "--trace");
  arguments.erase(it, it + 2);
  arguments.push_back("--verbose");
  return arguments;
}

// Whole runs with the key from the settings file or the environment, succeeding or failing in the
// middle of the rows, the trace in a file or on standard error: the key stands only in the
// emulated gauge's own state.
TEST(Secrets, TheKeyIsNeverTracedLoggedShownOrReported) {
  for (const auto word : kKey) ASSERT_FALSE(imagesHold(word)) << "pick another key word than " << word;
  const std::string keyText = hex(kKey[0], "0x%04X") + " " + hex(kKey[1], "0x%04x");
  for (const KeyCase c : {KeyCase{"settings file, success", false, false, false},
                          KeyCase{"environment, success", true, false, false},
                          KeyCase{"settings file, a refused row", false, true, false},
                          KeyCase{"settings file, trace on standard error", false, false, true}}) {
    SCOPED_TRACE(c.name);
    ScriptedRun run;
    run.state->fullAccessKey = {kKey[0], kKey[1]};
    if (c.refuseARow) run.state->faults.refuseRows = {5};
    if (c.fromEnvironment) {
      run.writeSettings("");
      run.variables["BATTERY_DFI_FULL_ACCESS_KEY"] = keyText;
    } else {
      run.writeSettings("full_access_key = " + keyText + "\n");
    }
    run.writeState();
    ScriptedRun::Result result;
    if (c.traceToStandardError) {
      std::vector<std::string> environment;
      for (const auto& [name, value] : run.variables) environment.push_back(name + "=" + value);
      const int status = test::runChild(BDU_TOOL, traceOnStandardError(run.arguments()), environment,
                                        run.folder() / "out.txt", run.folder() / "err.txt");
      result = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readText(run.folder() / "out.txt"),
                test::readText(run.folder() / "err.txt")};
    } else {
      result = run.runExactly(run.arguments());
    }
    ASSERT_EQ(result.status, c.refuseARow ? 1 : 0) << result.out << result.err;
    const std::string busLog = test::readText(run.busLogPath());
    ASSERT_NE(busLog.find("w2@0x0b 0x00 0x0f"), std::string::npos) << "the key did not open ROM mode";

    const std::string trace = c.traceToStandardError ? result.err : run.trace();
    ASSERT_NE(trace.find(" Dll write "), std::string::npos) << "no trace";
    const std::vector<std::pair<const char*, std::string>> outputs = {
        {"trace", trace},
        {"bus log", busLog},
        {"standard output", result.out},
        {"standard error", result.err},
        {"report", test::readText(run.reportPath())},
    };
    for (const auto& [name, text] : outputs) {
      for (const auto word : kKey) {
        for (const auto& spelling : spellings(word))
          EXPECT_FALSE(std::regex_search(text, spelling)) << name << " holds the key word " << word;
      }
    }
    EXPECT_TRUE(std::regex_search(test::readText(run.statePath()), spellings(kKey[0])[0]))
        << "the emulated gauge's state is where the key belongs";
  }
}

// Gives the file to nobody, keeping its group so that the tool can still read it; another user
// than root takes root for that through sudo -n.
bool giveToAnotherUser(const std::filesystem::path& file) {
  if (::geteuid() == 0) return ::chown(file.c_str(), 65534, -1) == 0;
  const std::string owner = "65534:" + std::to_string(::getegid());
  return std::system(("sudo -n chown " + owner + " '" + file.string() + "' 2>/dev/null").c_str()) == 0;
}

// As ssh asks of its keys: a settings file that holds the key is its caller's (or root's) and
// private; its other settings alone are no reason to refuse it.
TEST(Secrets, ASettingsFileHoldingTheKeyMustBePrivateToItsOwner) {
  struct Case {
    const char* name;
    bool holdsKey;
    mode_t mode;
    bool ownedByAnother;
    bool accepted;
  };
  for (const Case& c :
       {Case{"0644 with the key", true, 0644, false, false},
        Case{"0660 with the key", true, 0660, false, false},
        Case{"0640 of another user", true, 0640, true, false}, Case{"0600", true, 0600, false, true},
        Case{"0640", true, 0640, false, true}, Case{"0644 without the key", false, 0644, false, true}}) {
    SCOPED_TRACE(c.name);
    ScriptedRun run;
    if (!c.holdsKey) {
      run.writeSettings("root = " + run.root().string() + "\n");
      run.variables["BATTERY_DFI_FULL_ACCESS_KEY"] = "0x1234 0x5678";
    }
    ASSERT_EQ(::chmod(run.config().c_str(), c.mode), 0);
    if (c.ownedByAnother && !giveToAnotherUser(run.config()))
      GTEST_SKIP() << "giving the file to another user needs root, and sudo -n was refused";
    const auto result = run.run();
    if (c.accepted) {
      EXPECT_EQ(result.status, 0) << result.err;
    } else {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_NE(result.err.find(run.config().string() + ": the settings file holds the full-access key"),
                std::string::npos)
          << result.err;
      EXPECT_NE(result.err.find("chmod 600 " + run.config().string()), std::string::npos) << result.err;
      EXPECT_FALSE(std::filesystem::exists(run.busLogPath()));
    }
  }
}

// A key whose words are the version query and IT enable: the log still shows both of those.
TEST(Secrets, AKeyOfSubcommandWordsMasksOnlyTheTwoKeyWrites) {
  ScriptedRun run;
  run.state->fullAccessKey = {0x0002, 0x0021};
  run.writeSettings("full_access_key = 0x0002 0x0021\n");
  const auto result = run.run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const auto log = run.busLog();
  const auto rom = std::find(log.begin(), log.end(), "w3@0x55 0x00 0x00 0x0f");
  ASSERT_NE(rom, log.end());
  ASSERT_GE(rom - log.begin(), 2);
  EXPECT_EQ(*(rom - 2), "w3@0x55 0x00 ****");
  EXPECT_EQ(*(rom - 1), "w3@0x55 0x00 ****");
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("****") != std::string::npos; }),
            2);
  EXPECT_NE(std::find(log.begin(), rom, "w3@0x55 0x00 0x02 0x00"), rom) << "the version query";
  EXPECT_NE(std::find(rom, log.end(), "w3@0x55 0x00 0x21 0x00"), log.end()) << "IT enable";
}

}  // namespace
