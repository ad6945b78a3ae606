/*
 * Feeds the tool bad images, folders, settings, options and state files, and checks that it stops
 * cleanly. Each case gets a fresh ScriptedRun, has its folder or files spoilt, runs the tool, then
 * compares exit status, boxes or error line, flash contents and leftover files. Two kinds of
 * failure are told apart by status: 1 when the dialog ran and reported a failed update, 2 when the
 * tool was refused before the dialog. The cases sit in tables, so a new one needs only a row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/immutable.h"
#include "tests/support/scripted_run.h"

namespace {

using test::Image;
using test::ScriptedRun;

constexpr const char* kImage130 = "QOV_R5_FW130_MP.dfi";
// Spelt as the tool's box spells it, because the box texts are compared character by character.
constexpr const char* kNoDownload = "DFI Downdload failed!\r\nPlease download again!";

std::vector<std::string> boxTexts(const ScriptedRun& run) {
  std::vector<std::string> texts;
  // Held in a local so that the list being walked outlives the loop; a temporary report could be
  // gone after its boxes were looked up.
  const auto report = run.report();
  for (const auto& box : report["boxes"]) texts.push_back(box["text"]);
  return texts;
}

Image fileBytes(const std::filesystem::path& path) {
  const auto text = test::readText(path);
  return Image(text.begin(), text.end());
}

// Counts line breaks, not lines: a message without a final line break counts 0, so a check for 1
// also demands that the line is ended.
int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Looks for bus address 0x0b in the log, the address these tests take as the sign of ROM mode.
bool romModeTouched(const ScriptedRun& run) {
  const auto log = run.busLog();
  return std::any_of(log.begin(), log.end(),
                     [](const std::string& line) { return line.find("@0x0b") != std::string::npos; });
}

Image flashAfter(const ScriptedRun& run) {
  std::string error;
  const auto state = run.stateAfter(error);
  EXPECT_TRUE(state) << error;
  // An unreadable state has already failed the test; the empty image returned then also cannot
  // match a 1024-byte expectation.
  return state ? Image(state->dataFlash.begin(), state->dataFlash.end()) : Image{};
}

// The data flash of a gauge that has not been programmed, 1024 bytes of 0xFF.
const Image kErased(1024, 0xFF);

// Only a whole image is programmed; the file itself is never changed.
class ImageSize : public ::testing::TestWithParam<std::size_t> {};

// Below 1024 bytes nothing may reach the gauge and no marker may appear. From 1024 up the update
// succeeds, and bytes past the first 1024 are ignored.
TEST_P(ImageSize, OnlyAWholeImageIsProgrammed) {
  const std::size_t size = GetParam();
  ScriptedRun run;
  const Image image = test::sampleImage(130, size);
  run.writeFile(run.dfi(kImage130), image);
  const auto result = run.run();
  EXPECT_EQ(fileBytes(run.dfi(kImage130)), image);
  // The other image in the folder must come through unchanged as well.
  EXPECT_EQ(fileBytes(run.dfi("QOV_R5_FW127_DV3.dfi")), test::image127());
  if (size < 1024) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(boxTexts(run), (std::vector<std::string>{" DFI file is incomplete ", kNoDownload}));
    EXPECT_FALSE(romModeTouched(run));
    EXPECT_EQ(flashAfter(run), kErased);
    // Neither the OK nor the NG marker may exist, since programming was never started.
    EXPECT_FALSE(run.markerExists(true) || run.markerExists(false));
  } else {
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(boxTexts(run), std::vector<std::string>{"Battery DFI update success !"});
    // With 1025 bytes in the file, the last one must not show up in the flash.
    EXPECT_EQ(flashAfter(run), Image(image.begin(), image.begin() + 1024));
    EXPECT_TRUE(run.markerExists(true));
  }
}

// 1023, 1024 and 1025 stand on both sides of the limit; 0 is an empty file and 1 << 20 is one of 1
// MiB.
INSTANTIATE_TEST_SUITE_P(Bytes, ImageSize,
                         ::testing::Values(0, 31, 1000, 1023, 1024, 1025, std::size_t{1} << 20));

// arrange spoils a fresh run's folder before the tool starts; boxes are the texts expected, in the
// order they appear.
struct FolderCase {
  const char* name;
  std::function<void(ScriptedRun&)> arrange;
  std::vector<std::string> boxes;
};

// The device folder not as the tool expects it: a clear box, no ROM mode, nothing removed.
TEST(BadDeviceFolder, EndsInAClearBoxAndLeavesEverythingAsItWas) {
  const std::vector<FolderCase> cases = {
      {"a folder in the image's place",
       [](ScriptedRun& run) {
         // The file has to go first, because a directory cannot be created under a name that a
         // file still holds.
         std::filesystem::remove(run.dfi(kImage130));
         std::filesystem::create_directory(run.dfi(kImage130));
       },
       {" Can't find DFI file... ", kNoDownload}},
      {"no image folder",
       [](ScriptedRun& run) { std::filesystem::remove_all(run.root() / "DFI"); },
       {" Can't find DFI file... ", kNoDownload}},
      {"a folder in the OK marker's place",
       [](ScriptedRun& run) { std::filesystem::create_directory(run.dfi("OK_DFI_Download.txt")); },
       {" Can't remove old marker file ", kNoDownload}},
      {"a folder in the NG marker's place",
       [](ScriptedRun& run) { std::filesystem::create_directory(run.dfi("NG_DFI_Download.txt")); },
       {" Can't remove old marker file ", kNoDownload}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run;
    c.arrange(run);
    // Taken after arrange, so the spoilt folder is the reference. Only paths are compared: a new,
    // missing or renamed entry fails, changed contents would not.
    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.root()))
      before.push_back(entry);
    const auto result = run.run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(boxTexts(run), c.boxes);
    EXPECT_FALSE(romModeTouched(run));
    EXPECT_EQ(flashAfter(run), kErased);
    std::vector<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.root()))
      after.push_back(entry);
    EXPECT_EQ(after, before);
  }
}

// A folder that takes no new file: the marker's, after programming; the journal's, before the key.
TEST(BadDeviceFolder, AFolderThatTakesNoFileIsNoSuccess) {
  // The first round seals the DFI folder, so the marker fails after programming; the second seals
  // the journal's folder, so the run fails before the key is sent.
  for (const bool journal : {false, true}) {
    ScriptedRun run;
    // Made before either folder is sealed: a sealed DFI could take no new subfolder, and the first
    // round still has to get past its journal.
    std::filesystem::create_directories(run.root() / "DFI" / "Interrupted");
    const std::string folder = (run.root() / "DFI" / (journal ? "Interrupted" : "")).string();
    std::optional<test::Immutable> stuck(folder);
    // Where the file system or the user's rights do not allow the seal, the whole test is skipped
    // instead of failing.
    if (!stuck->set()) GTEST_SKIP() << stuck->refusal();
    const auto result = run.run();
    // The seal's object is destroyed straight after the run, ahead of the checks and of the run's
    // own clean-up.
    stuck.reset();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(boxTexts(run),
              (std::vector<std::string>{journal ? " Can't write DFI journal " : " Can't create marker file ",
                                        kNoDownload}));
    // In the marker round the image is already in the flash although the run counts as failed; in
    // the journal round the flash is still erased.
    EXPECT_EQ(flashAfter(run), journal ? Image(1024, 0xFF) : test::image130());
    EXPECT_FALSE(run.markerExists(true) || run.markerExists(false));
    if (journal) {
      EXPECT_TRUE(std::filesystem::is_empty(folder));
      // The log shows a sent key as asterisks, so their absence proves that the key never went
      // out.
      for (const auto& line : run.busLog()) {
        EXPECT_EQ(line.find("****"), std::string::npos) << "the key was sent: " << line;
        EXPECT_EQ(line.find("@0x0b"), std::string::npos) << line;
      }
    }
  }
}

// arrange changes the run's files or environment, extra holds further command-line arguments, and
// says is a fragment that the error line must contain.
struct SetupCase {
  const char* name;
  std::function<void(ScriptedRun&)> arrange;
  std::vector<std::string> extra;
  std::string says;
};

// Key words of these cases only, so that an echo of the key would show.
constexpr const char* kWords[] = {"9A3C", "9a3c", "5E71", "5e71"};

// Bad set-up stops the tool before the dialog: exit status 2, one line on standard error that says
// what is wrong without repeating the key, and the gauge's state and the device folder untouched.
TEST(BadSetUp, StopsWithOneClearLineAndTouchesNothing) {
  // Most key cases miss the form of two 0x words of up to 16 bits in one way each: a word too few
  // or too many, a letter that is no hex digit, no 0x, or a fifth digit that takes the word past
  // 0xFFFF. Keys given as options are refused whatever their form. Text with a zero byte in it is
  // built with its length, as it would otherwise end there.
  const std::vector<SetupCase> cases = {
      {"no root", [](ScriptedRun& run) { std::filesystem::remove_all(run.root()); }, {}, "is not a folder"},
      {"no settings file",
       [](ScriptedRun& run) { std::filesystem::remove(run.config()); },
       {},
       "no such settings file"},
      {"a folder as the settings file",
       [](ScriptedRun& run) {
         std::filesystem::remove(run.config());
         std::filesystem::create_directory(run.config());
       },
       {},
       "the settings file is not a regular file"},
      {"a line without =",
       [](ScriptedRun& run) { run.writeSettings("full_access_key 0x9A3C 0x5E71\n"); },
       {},
       ":1: not a setting"},
      {"bytes that are no text",
       [](ScriptedRun& run) { run.writeSettings(std::string("\x00\xff\xfe=\x9a\x3c", 6)); },
       {},
       ":1: not a setting"},
      {"a key of one word",
       [](ScriptedRun& run) { run.writeSettings("full_access_key = 0x9A3C\n"); },
       {},
       "must be two words"},
      {"a key of three words",
       [](ScriptedRun& run) { run.writeSettings("full_access_key = 0x9A3C 0x5E71 0x9A3C\n"); },
       {},
       "must be two words"},
      {"a key that is not hex",
       [](ScriptedRun& run) { run.writeSettings("full_access_key = 0x9A3G 0x5E71\n"); },
       {},
       "must be two words"},
      {"a key without 0x",
       [](ScriptedRun& run) { run.writeSettings("full_access_key = 9A3C 5E71\n"); },
       {},
       "must be two words"},
      {"a key over 16 bits",
       [](ScriptedRun& run) { run.writeSettings("full_access_key = 0x9A3C 0x15E71\n"); },
       {},
       "must be two words"},
      {"a bad key in the environment",
       [](ScriptedRun& run) { run.variables["BATTERY_DFI_FULL_ACCESS_KEY"] = "0x9A3C-0x5E71"; },
       {},
       "BATTERY_DFI_FULL_ACCESS_KEY: the full-access key must be two words"},
      {"the key as an option",
       [](ScriptedRun&) {},
       {"--full-access-key=0x9A3C 0x5E71"},
       "never taken from the command line"},
      {"the key as an option's value",
       [](ScriptedRun&) {},
       {"--key", "0x9A3C", "0x5E71"},
       "never taken from the command line"},
      {"a settings file of 2 MiB",
       [](ScriptedRun& run) {
         // The first line is a well-formed key, so the size alone is at fault: 2 << 20 is 2097152
         // bytes of filler, twice the limit.
         run.writeSettings("full_access_key = 0x9A3C 0x5E71\n" + std::string(2 << 20, '#'));
       },
       {},
       "the settings file is larger than 1 MiB"},
      {"terminal controls in --root",
       [](ScriptedRun&) {},
       {"--root", "x\x1b]0;T\x07\x1b[2J\nresult: the update succeeded"},
       "--root: x\\e]0;T\\x07\\e[2J\\nresult: the update succeeded is not a folder"},
      {"terminal controls in an unknown option", [](ScriptedRun&) {}, {"--\x1b[2Jroot"}, "--\\e[2Jroot"},
      {"a key word over 16 bits, said whole",
       [](ScriptedRun& run) { run.writeSettings("full_access_key = 0x1234 0x56789\n"); },
       {},
       ":1: full_access_key: the full-access key must be two words 0x0000 to 0xFFFF, written as 0xWWWW "
       "0xWWWW\n"},
      {"a trace in no folder",
       [](ScriptedRun&) {},
       {"--trace", "/no/such/folder/trace"},
       "cannot write the trace"},
      {"a report in no folder",
       [](ScriptedRun&) {},
       {"--report", "/no/such/folder/r.json"},
       "cannot write the report"},
      {"a bus log in no folder",
       [](ScriptedRun&) {},
       {"--bus-log", "/no/such/folder/bus"},
       "cannot write the bus log"},
      {"a key of one word as an option",
       [](ScriptedRun&) {},
       {"--key", "0x1"},
       "never taken from the command line"},
      {"a wait that is no number",
       [](ScriptedRun&) {},
       {"--wait-current", "soon"},
       "--wait-current: must be a whole number"},
      {"a misspelt option",
       [](ScriptedRun&) {},
       {"--bsu", "sim"},
       "unknown option --bsu; did you mean --bus?"},
      {"a misspelt option with its value",
       [](ScriptedRun&) {},
       {"--wait-curent=5"},
       "unknown option --wait-curent; did you mean --wait-current?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run;
    // Written before arrange, so that there is a state file whose text can be compared after the
    // refusal.
    run.writeState();
    const auto stateBefore = test::readText(run.statePath());
    c.arrange(run);
    const auto result = run.runExactly(run.arguments(c.extra));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The --root case carries a line break in its value; the count stays 1 only because it is
    // printed as a backslash and an n.
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    // Looks for the raw escape byte; its printed form, \e, is allowed and expected.
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "a terminal control reached the terminal";
    for (const char* word : kWords) EXPECT_EQ(result.err.find(word), std::string::npos) << result.err;
    EXPECT_EQ(test::readText(run.statePath()), stateBefore);
    // No log and no report may be left behind, which shows that the run stopped before it wrote
    // either.
    EXPECT_FALSE(std::filesystem::exists(run.busLogPath()));
    EXPECT_FALSE(std::filesystem::exists(run.reportPath()));
  }
}

// text becomes the whole state file, and says is a fragment that the error line must contain.
struct StateCase {
  const char* name;
  std::string text;
  std::string says;
};

// A state file the emulated gauge cannot trust is refused as it stands, never rewritten.
TEST(BadStateFile, IsRefusedAndLeftAsItWas) {
  // A valid state file, written by the test support itself, is the base for the cases that cut it
  // short or pad it.
  std::ostringstream whole;
  {
    ScriptedRun reference;
    // Uses words listed in kWords, so the check below would catch an error that quoted the key
    // from the file.
    reference.state->fullAccessKey = {0x9A3C, 0x5E71};
    reference.writeState();
    whole << test::readText(reference.statePath());
  }
  const std::string text = whole.str();
  // Each text breaks one rule. 1e999 is beyond the largest double, about 1.8e308. The 2 MiB case
  // only adds spaces, which JSON allows, so its size is what gets it refused. Faults inside an
  // object are expected to be named by their path, such as faults.erase_failures.
  const std::vector<StateCase> cases = {
      {"empty", "", "not valid JSON"},
      {"cut off halfway", text.substr(0, text.size() / 2), "not valid JSON"},
      {"no JSON at all",
       std::string("\x7f"
                   "ELF\x00\x01",
                   6),
       "not valid JSON"},
      {"a number too large to hold", R"({"current_mA": 1e999})", "not valid JSON"},
      {"a list", "[1, 2]", "(top level): expected an object"},
      {"a key of three words", R"({"full_access_key": ["0x9A3C", "0x5E71", "0x0001"]})", "full_access_key"},
      {"a key word over 16 bits", R"({"full_access_key": ["0x9A3C", "0x15E71"]})", "full_access_key[1]"},
      {"a short data flash", R"({"data_flash": "ff"})", "data_flash"},
      {"an unknown fault", R"({"faults": {"power_cut": true}})", "faults.power_cut: unknown field"},
      {"2 MiB", text + std::string(2 << 20, ' '), "larger than 1 MiB"},
      {"a firmware version that is no text", R"({"firmware_version": 12})", "firmware_version"},
      {"a field given twice", R"({"rom_mode": false, "faults": {"erase_failures": 0, "erase_failures": 3}})",
       "faults.erase_failures: given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the tool starts. Binary mode keeps its bytes as they are.
    std::ofstream(run.statePath(), std::ios::binary) << c.text;
    const auto result = run.runExactly(run.arguments());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    // The error has to name the state file by its full path, followed by what is wrong with it.
    EXPECT_NE(result.err.find(run.statePath().string() + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    for (const char* word : kWords) EXPECT_EQ(result.err.find(word), std::string::npos) << result.err;
    // Compared byte for byte: a refused file may be neither repaired nor replaced by a default
    // state.
    EXPECT_EQ(test::readText(run.statePath()), c.text);
    EXPECT_FALSE(std::filesystem::exists(run.busLogPath()));
  }

  // A directory cannot be written from a text, so this case stands outside the table; it must be
  // refused and still be a directory afterwards.
  ScriptedRun folder;
  std::filesystem::create_directory(folder.statePath());
  const auto result = folder.runExactly(folder.arguments());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(lineCount(result.err), 1) << result.err;
  EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::is_directory(folder.statePath()));
}

}  // namespace
