/*
 * Tests the programming of the data flash by itself, mostly by calling `DownloadDFI` inside a
 * dialog without the current gate or the confirmation. A test sets up a `GaugeRig` with its
 * faults, places image files in the DFI folder and runs `program`, which hands back the progress
 * bar and the button as the run left them. What happened is then read from the emulated flash, the
 * marker files, the boxes, the trace and the bus log. Where the marker's meaning for the final
 * verdict matters, `CheckDFIResult` is called straight after in the same dialog.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "gauge/full_access_key.h"
#include "tests/support/gauge_rig.h"
#include "tests/support/immutable.h"
#include "ui/resource.h"
#include "update/update.h"

namespace {

using host::Milliseconds;
using nlohmann::json;
using test::GaugeRig;
using test::Image;
using test::sampleImage;

const std::string kImage127 = "QOV_R5_FW127_DV3.dfi";
const std::string kImage130 = "QOV_R5_FW130_MP.dfi";
const std::string kMarkerOk = "OK_DFI_Download.txt";
const std::string kMarkerNg = "NG_DFI_Download.txt";

// Request numbers of a programming run that starts the gauge's traffic: the version query,
// the key and ROM mode, the erase, then six requests per row with the status read last.
constexpr int kVersionRead = 2;
// Rows count from 0: the status of row 0 is request 17, that of row 3 is 35 and that of row 31,
// the last, is 203. A change in the number of requests before or within a row moves the faults
// aimed by this formula onto other requests.
constexpr int rowStatusRead(int row) { return 17 + 6 * row; }

const Image& erasedFlash() {
  // The flash as it stands when nothing has been programmed: 1024 bytes, or 32 rows of 32.
  static const Image erased(1024, 0xFF);
  return erased;
}

Image flashOf(GaugeRig& rig) { return Image(rig.gauge().dataFlash().begin(), rig.gauge().dataFlash().end()); }

// The defaults differ from what a full run leaves, so a view that was never filled in cannot pass
// for one.
struct RunView {
  int position = -1;
  int rangeLow = -1;
  int rangeHigh = -1;
  bool buttonEnabled = true;
};

// Runs the programming alone, inside the dialog, with both images in place.
RunView program(GaugeRig& rig) {
  RunView view;
  rig.runInDialog([&view](host::Dialog& dialog) {
    // Called directly, so the boxes a test sees come from the programming alone.
    DownloadDFI();
    const auto* progress = dialog.control(IDC_PROGRESS);
    view = {progress->position, progress->rangeLow, progress->rangeHigh,
            dialog.control(IDC_DOWNLOAD_DFI)->enabled};
  });
  return view;
}

void writeImages(GaugeRig& rig) {
  // The two images are made from different seeds, so the flash contents tell which file was
  // chosen.
  rig.writeDfiFile(kImage127, sampleImage(127));
  rig.writeDfiFile(kImage130, sampleImage(130));
}

// Beyond the one look at the ROM status that an unknown version answer takes (a gauge in its
// normal mode does not answer there).
bool touchedRomMode(const GaugeRig& rig) {
  std::string log = rig.busLog();
  const std::string probe = "w1@0x0b 0x66 r2 -> fail\n";
  // Cuts out one failed probe only; a second one, or one that was answered, still counts as
  // touching ROM mode.
  if (const auto at = log.find(probe); at != std::string::npos) log.erase(at, probe.size());
  return log.find("@0x0b") != std::string::npos;
}

TEST(Programming, AFullRunLeavesTheImageInTheDataFlash) {
  GaugeRig rig;
  writeImages(rig);
  const RunView view = program(rig);

  EXPECT_EQ(flashOf(rig), sampleImage(130));
  EXPECT_FALSE(rig.gauge().romMode());
  EXPECT_TRUE(rig.dfiFileExists(kMarkerOk));
  EXPECT_FALSE(rig.dfiFileExists(kMarkerNg));
  EXPECT_TRUE(rig.boxTexts().empty());
  EXPECT_EQ(view.rangeLow, 0);
  EXPECT_EQ(view.rangeHigh, 50);
  // Row i leaves the bar at 18 + i, so the last row, 31, ends at 49 of 50.
  EXPECT_EQ(view.position, 49);
  EXPECT_FALSE(view.buttonEnabled);
  // No handle is left open once the run is over.
  EXPECT_EQ(host::handles().openCount(), 0u);
  // The gauge's timing: 150 ms before each of 172 writes, 250 ms after ROM entry and after the
  // erase, and per row 50 + 100 + 50 ms around the block.
  EXPECT_EQ(rig.host.clock.totalPaused(), Milliseconds{172 * 150 + 250 + 250 + 32 * 200});
  const std::string& trace = rig.host.trace.text();
  EXPECT_NE(trace.find(" i =0   \r\n"), std::string::npos);
  EXPECT_NE(trace.find(" i =31   \r\n"), std::string::npos);
  // The log has to end with these three writes, which take the gauge out of ROM mode; anything
  // sent after them would break the match.
  EXPECT_EQ(rig.busLog().substr(rig.busLog().rfind("w2@0x0b 0x00 0x0f")),
            "w2@0x0b 0x00 0x0f\nw2@0x0b 0x64 0x0f\nw2@0x0b 0x65 0x00\n");
}

// The version the gauge reports and the seed of the image it should receive; no seed means that
// the run has to refuse.
struct VersionCase {
  const char* firmware;
  std::optional<std::uint32_t> programmedSeed;
};

class ImageChoice : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ImageChoice, FollowsTheVersionAnswer) {
  GaugeRig rig(json{{"firmware_version", GetParam().firmware}});
  writeImages(rig);
  program(rig);
  if (GetParam().programmedSeed) {
    EXPECT_EQ(flashOf(rig), sampleImage(*GetParam().programmedSeed));
    EXPECT_TRUE(rig.boxTexts().empty());
  } else {
    EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{u" This is not correct FW "});
    EXPECT_EQ(flashOf(rig), erasedFlash());
    EXPECT_FALSE(touchedRomMode(rig));
    // A refusal at this point is no outcome of a download, so it leaves neither marker.
    EXPECT_FALSE(rig.dfiFileExists(kMarkerOk) || rig.dfiFileExists(kMarkerNg));
  }
}

// The answer has to match in full: 0x2701 selects the 127 image, but the same bytes swapped,
// 0x0127, select none, and 0x3000 does not pass for 0x3001.
INSTANTIATE_TEST_SUITE_P(Versions, ImageChoice,
                         ::testing::Values(VersionCase{"0x2701", 127}, VersionCase{"0x3001", 130},
                                           VersionCase{"0x0127", std::nullopt},
                                           VersionCase{"0x3000", std::nullopt}));

TEST(Programming, AFailedVersionReadIsNoVersion) {
  // The query itself goes out as request 1; only the read of its answer fails.
  GaugeRig rig(json{{"faults", {{"fail_requests", {kVersionRead}}}}});
  writeImages(rig);
  program(rig);
  EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{u" This is not correct FW "});
  EXPECT_FALSE(touchedRomMode(rig));
}

TEST(Programming, AnEraseThatSucceedsOnTheSecondAttemptGoesOn) {
  // One failure is within the three attempts, so no box appears and the run ends as usual.
  GaugeRig rig(json{{"faults", {{"erase_failures", 1}}}});
  writeImages(rig);
  program(rig);
  EXPECT_TRUE(rig.boxTexts().empty());
  EXPECT_EQ(flashOf(rig), sampleImage(130));
  EXPECT_TRUE(rig.dfiFileExists(kMarkerOk));
}

TEST(Programming, ThreeFailedErasesAbortAndStillLeaveRomMode) {
  GaugeRig rig(json{{"faults", {{"erase_failures", 3}}}});
  writeImages(rig);
  const RunView view = program(rig);
  EXPECT_EQ(rig.host.boxes.boxes(),
            (std::vector<host::MessageBoxRequest>{
                {u"Flash could not be erased. Data Flash Image programming is aborted.", u"ERROR"},
                {u" Download FAIL! ", u"ERROR"}}));
  // The bar has reached 18, where the rows would begin, and stays there.
  EXPECT_EQ(view.position, 18);
  EXPECT_FALSE(rig.gauge().romMode());
  EXPECT_TRUE(rig.dfiFileExists(kMarkerNg));
  EXPECT_FALSE(rig.dfiFileExists(kMarkerOk));
  // No row may be written to a flash that was not erased.
  EXPECT_EQ(rig.host.trace.text().find(" i =0"), std::string::npos);
}

struct RowFailure {
  const char* name;
  json faults;
  // Counted from 0, like the row numbers in the trace.
  int failedRow;
};

class RefusedRow : public ::testing::TestWithParam<RowFailure> {};

TEST_P(RefusedRow, StopsTheRowsReportsAndLeavesRomMode) {
  const auto& [name, faults, failedRow] = GetParam();
  GaugeRig rig(json{{"faults", faults}});
  writeImages(rig);
  const RunView view = program(rig);
  EXPECT_EQ(rig.host.boxes.boxes(),
            (std::vector<host::MessageBoxRequest>{{u" Can't write data correctly!  ", u"ERROR"},
                                                  {u" Download FAIL! ", u"ERROR"}}));
  // The bar shows the last row that succeeded: if row 5 fails, row 4 left it at 18 + 4 = 22.
  EXPECT_EQ(view.position, 18 + failedRow - 1);
  const std::string& trace = rig.host.trace.text();
  EXPECT_NE(trace.find(" Error row : i =" + std::to_string(failedRow) + "   \r\n"), std::string::npos);
  // The row after the failed one was never begun.
  EXPECT_EQ(trace.find(" i =" + std::to_string(failedRow + 1) + "   \r\n"), std::string::npos);
  EXPECT_FALSE(rig.gauge().romMode());
  EXPECT_TRUE(rig.dfiFileExists(kMarkerNg));
  EXPECT_FALSE(rig.dfiFileExists(kMarkerOk));
}

// A row the gauge refuses and a status that cannot be read end the same way. Row 31 is included
// because no later row would reveal a failure there.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedRow,
    ::testing::Values(RowFailure{"refused_by_gauge", {{"refuse_rows", {5}}}, 5},
                      RowFailure{"status_read_failed", {{"fail_requests", {rowStatusRead(3)}}}, 3},
                      RowFailure{
                          "last_row_status_read_failed", {{"fail_requests", {rowStatusRead(31)}}}, 31}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Programming, ImageProblemsStopBeforeTheGaugeIsUnsealed) {
  struct Case {
    const char* name;
    std::function<void(GaugeRig&)> arrange;
    std::u16string box;
  };
  const std::u16string notFound = u" Can't find DFI file... ";
  // Only the 130 image is arranged, since that is the one the rig's default gauge asks for.
  // Reading /dev/zero would never reach an end, and opening a FIFO without a writer would block,
  // so an image that is not a regular file has to be turned down before it is read.
  for (const Case& c : {
           Case{"missing", [](GaugeRig&) {}, notFound},
           Case{"a link to /dev/zero",
                [](GaugeRig& rig) { std::filesystem::create_symlink("/dev/zero", rig.dfiPath(kImage130)); },
                notFound},
           Case{"a FIFO", [](GaugeRig& rig) { ASSERT_EQ(::mkfifo(rig.dfiPath(kImage130).c_str(), 0644), 0); },
                notFound},
           Case{"a folder", [](GaugeRig& rig) { std::filesystem::create_directory(rig.dfiPath(kImage130)); },
                notFound},
       }) {
    SCOPED_TRACE(c.name);
    GaugeRig rig;
    c.arrange(rig);
    program(rig);
    EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{c.box});
    EXPECT_FALSE(touchedRomMode(rig));
    // The bus log shows asterisks where the key was sent.
    EXPECT_EQ(rig.busLog().find("****"), std::string::npos) << "the key was sent";
    EXPECT_FALSE(rig.dfiFileExists(kMarkerOk) || rig.dfiFileExists(kMarkerNg));
    EXPECT_EQ(flashOf(rig), erasedFlash());
  }
}

TEST(Programming, AnImageMayBeALinkToARegularFile) {
  GaugeRig rig;
  const auto elsewhere = rig.host.folder.path() / "images" / kImage130;
  std::filesystem::create_directories(elsewhere.parent_path());
  // The temporary stream is closed at the end of this statement, so the whole image is on disk
  // before the run starts.
  std::ofstream(elsewhere, std::ios::binary)
      .write(reinterpret_cast<const char*>(sampleImage(130).data()), 1024);
  std::filesystem::create_symlink(elsewhere, rig.dfiPath(kImage130));
  program(rig);
  EXPECT_TRUE(rig.boxTexts().empty());
  EXPECT_EQ(flashOf(rig), sampleImage(130));
}

// Something planted at the OK marker's name while the gauge is in ROM mode: the run neither
// writes through it nor takes it for its own outcome.
TEST(Programming, WhatStandsAtTheOkMarkerMidRunIsNeitherFollowedNorTakenForSuccess) {
  struct Case {
    const char* name;
    bool targetExists;
  };
  for (const Case& c : {Case{"a link to a file", true}, Case{"a link to nowhere", false}}) {
    SCOPED_TRACE(c.name);
    GaugeRig rig;
    writeImages(rig);
    // Lies outside the DFI folder, so a write through the planted link would show up here.
    const auto target = rig.host.folder.path() / "precious";
    if (c.targetExists) std::ofstream(target) << "keep me";
    // Request 100 is a row write, deep in ROM mode.
    rig.beforeRequest(100, [&] { std::filesystem::create_symlink(target, rig.dfiPath(kMarkerOk)); });
    // Programming and confirmation run together, because the verdict must rest on the marker this
    // run made and not on a file that merely has its name.
    rig.runInDialog([](host::Dialog&) {
      DownloadDFI();
      CheckDFIResult();
    });
    // The image itself arrived intact; only the marker failed, and that alone turns the verdict
    // into a failure.
    EXPECT_EQ(flashOf(rig), sampleImage(130));
    EXPECT_EQ(rig.boxTexts(),
              (std::vector<std::u16string>{u" Can't create marker file ",
                                           u"DFI Downdload failed!\r\nPlease download again!"}));
    EXPECT_TRUE(std::filesystem::is_symlink(rig.dfiPath(kMarkerOk)));
    if (c.targetExists) {
      std::ifstream in(target);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    } else {
      // Opening the dangling link for writing would have created its target.
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

TEST(Programming, ALongImageProgramsItsFirst1024Bytes) {
  GaugeRig rig;
  // 76 bytes more than the flash holds; the surplus is ignored without a box.
  const Image image = sampleImage(130, 1100);
  rig.writeDfiFile(kImage130, image);
  program(rig);
  EXPECT_TRUE(rig.boxTexts().empty());
  EXPECT_EQ(flashOf(rig), Image(image.begin(), image.begin() + 1024));
}

TEST(Programming, AReadOnlyImageIsProgrammed) {
  GaugeRig rig;
  writeImages(rig);
  const test::Immutable readOnly(rig.dfiPath(kImage130));
  // Not every file system or user may set the flag, so the test is skipped where it cannot be set.
  if (!readOnly.set()) GTEST_SKIP() << readOnly.refusal();
  program(rig);
  EXPECT_TRUE(rig.boxTexts().empty());
  EXPECT_EQ(flashOf(rig), sampleImage(130));
}

TEST(Programming, MarkersOfAnEarlierRunAreRemovedFirst) {
  // An unknown version stops the run before it makes a marker of its own, so missing files can
  // only mean that the old ones were removed.
  GaugeRig rig(json{{"firmware_version", "0x0127"}});
  writeImages(rig);
  rig.writeDfiFile(kMarkerOk, {});
  rig.writeDfiFile(kMarkerNg, {});
  program(rig);
  EXPECT_FALSE(rig.dfiFileExists(kMarkerOk));
  EXPECT_FALSE(rig.dfiFileExists(kMarkerNg));
}

TEST(Programming, AFolderInAMarkersPlaceStopsTheRun) {
  GaugeRig rig;
  writeImages(rig);
  std::filesystem::create_directory(rig.dfiPath(kMarkerOk));
  program(rig);
  EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{u" Can't remove old marker file "});
  // Old markers are dealt with before the first bus request, so the gauge is untouched when that
  // fails.
  EXPECT_TRUE(rig.busLog().empty());
}

TEST(Programming, AMarkerThatCannotBeRemovedStopsTheRunAndConfirmsNothing) {
  GaugeRig fileRig;
  writeImages(fileRig);
  fileRig.writeDfiFile(kMarkerOk, {});
  const test::Immutable stuck(fileRig.dfiPath(kMarkerOk));
  if (!stuck.set()) GTEST_SKIP() << stuck.refusal();
  // The stuck file still bears the OK name, yet the confirmation must not take it for a success of
  // this run.
  fileRig.runInDialog([](host::Dialog&) {
    DownloadDFI();
    CheckDFIResult();
  });
  EXPECT_EQ(fileRig.boxTexts(),
            (std::vector<std::u16string>{u" Can't remove old marker file ",
                                         u"DFI Downdload failed!\r\nPlease download again!"}));
  EXPECT_TRUE(fileRig.busLog().empty());
}

TEST(Programming, AMarkerThatCannotBeCreatedIsReported) {
  GaugeRig rig;
  writeImages(rig);
  // Has to be made now, since nothing can be created in the folder once it is immutable.
  std::filesystem::create_directories(rig.host.folder.path() / "DFI" / "Interrupted");
  const test::Immutable folder(rig.host.folder.path() / "DFI");
  if (!folder.set()) GTEST_SKIP() << folder.refusal();
  program(rig);
  EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{u" Can't create marker file "});
  // The marker is the last step: by then the flash is complete and the gauge is back in its normal
  // mode.
  EXPECT_EQ(flashOf(rig), sampleImage(130));
  EXPECT_FALSE(rig.gauge().romMode());
}

TEST(Programming, WithoutAKeyNothingReachesTheGauge) {
  GaugeRig rig;
  writeImages(rig);
  // Cleared after the rig is built, just before the run that reads it.
  g_fullAccessKeySet = false;
  program(rig);
  EXPECT_EQ(rig.host.boxes.boxes(),
            (std::vector<host::MessageBoxRequest>{{u" Full-access key is not set ", u"ERROR"}}));
  // The key is checked before even the version is asked.
  EXPECT_TRUE(rig.busLog().empty());
  EXPECT_FALSE(rig.dfiFileExists(kMarkerOk) || rig.dfiFileExists(kMarkerNg));
}

TEST(Programming, TheKeyNeverReachesTheConsole) {
  // The gauge and the program are given the same key, one that is easy to recognise in the trace.
  GaugeRig rig(json{{"full_access_key", {"0xA5C3", "0x3C5A"}}});
  g_fullAccessKey = {0xA5C3, 0x3C5A};
  writeImages(rig);
  program(rig);
  // Shows that this key was really used; otherwise its absence from the trace would prove nothing.
  ASSERT_EQ(flashOf(rig), sampleImage(130)) << "the gauge was not unsealed";
  std::string trace = rig.host.trace.text();
  // Lower case throughout, so that hex digits are found however they were printed.
  std::transform(trace.begin(), trace.end(), trace.begin(), [](unsigned char c) { return std::tolower(c); });
  // Both halves of the key, in hex and in decimal: 0xA5C3 is 42435 and 0x3C5A is 15450.
  for (const char* word : {"a5c3", "3c5a", "42435", "15450"})
    EXPECT_EQ(trace.find(word), std::string::npos) << word;
}

}  // namespace
