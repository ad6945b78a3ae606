#include <gtest/gtest.h>

#include <fstream>

#include "platform/host/services.h"
#include "tests/support/gauge_rig.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace {

using host::MessageBoxRequest;
using host::Milliseconds;
using nlohmann::json;
using test::GaugeRig;
using test::sampleImage;
using namespace std::chrono_literals;
using Boxes = std::vector<MessageBoxRequest>;

const MessageBoxRequest kSuccess{u"Battery DFI update success !", u"INFO"};
const MessageBoxRequest kSuccessSecondTry{u"Battery DFI update success !!", u"INFO"};
const MessageBoxRequest kItEnableFail{u" IT Enable FAIL! ", u"INFO"};
const MessageBoxRequest kDownloadFailed{u"DFI Downdload failed!\r\nPlease download again!", std::nullopt};
const MessageBoxRequest kGateRefused{u"Charging current > 60 mA or  at discharge state", u"Error"};
const MessageBoxRequest kCantReadCurrent{u"Can't read charging current", u"Error"};

// What the dialog looked like between the end of the download command and the tap on Done.
struct AfterTap {
  bool timerRunning = false;
  bool buttonEnabled = false;
};

// The operator's way: wait for the first readout, tap "Download DFI", then Done.
AfterTap tapDownload(GaugeRig& rig) {
  rig.writeDfiFile("QOV_R5_FW127_DV3.dfi", sampleImage(127));
  rig.writeDfiFile("QOV_R5_FW130_MP.dfi", sampleImage(130));
  AfterTap after;
  // Just after the refresh at 3000 ms, so the first readout has used bus request 1 and the gate's
  // own reading is request 2.
  rig.script.at(3001ms, [&after](host::Dialog& dialog) {
    dialog.tap(IDC_DOWNLOAD_DFI);
    // The tap returns only when the command has finished, boxes included, so this is the state the
    // command left behind.
    after = {dialog.hasTimer(READOUT_TIMER_ID), dialog.control(IDC_DOWNLOAD_DFI)->enabled};
    dialog.tap(IDOK);
  });
  EXPECT_EQ(rig.runWinMain(), 0);
  return after;
}

// A current in mA, and whether a tap at that current starts the update.
struct GateCase {
  int current;
  bool starts;
};

class CurrentGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(CurrentGate, OnlyZeroToFiftyNineMilliampsStartAnUpdate) {
  GaugeRig rig(json{{"current_mA", GetParam().current}});
  const AfterTap after = tapDownload(rig);
  if (GetParam().starts) {
    EXPECT_EQ(rig.host.boxes.boxes(), Boxes{kSuccess});
    // A started update stops the refreshes and leaves the button disabled, while a refused one
    // changes neither, so the operator can try again.
    EXPECT_FALSE(after.timerRunning);
    EXPECT_FALSE(after.buttonEnabled);
  } else {
    EXPECT_EQ(rig.host.boxes.boxes(), Boxes{kGateRefused});
    EXPECT_TRUE(after.timerRunning);
    EXPECT_TRUE(after.buttonEnabled);
    // These bytes are the version query, the first step of a run on the bus; their absence shows
    // that the gate came first.
    EXPECT_EQ(rig.busLog().find("0x00 0x02 0x00"), std::string::npos) << "the version was asked";
  }
}

// The values stand on both sides of the two limits: 59 passes and 60 does not, 0 passes and -5, a
// discharge, does not.
INSTANTIATE_TEST_SUITE_P(Currents, CurrentGate,
                         ::testing::Values(GateCase{0, true}, GateCase{59, true}, GateCase{60, false},
                                           GateCase{2000, false}, GateCase{-5, false}));

TEST(DownloadCommand, AGateReadingTheGaugeNeverGaveIsRefusedLikeAHighCurrent) {
  const std::vector<std::pair<const char*, json>> cases = {
      {"every request refused", {{"faults", {{"refuse_requests", true}}}}},
      // Request 1 is the first readout; 2 is the gate's reading, at 480 mA.
      {"only the gate's reading fails", {{"current_mA", 480}, {"faults", {{"fail_requests", {2}}}}}},
  };
  for (const auto& [name, state] : cases) {
    GaugeRig rig(state);
    // Taken before the tap, to show afterwards that the refused command changed nothing in the
    // flash.
    const auto before = rig.gauge().dataFlash();
    const AfterTap after = tapDownload(rig);
    EXPECT_EQ(rig.host.boxes.boxes(), Boxes{kCantReadCurrent}) << name;
    EXPECT_TRUE(after.timerRunning) << name;
    EXPECT_TRUE(after.buttonEnabled) << name;
    EXPECT_EQ(rig.busLog().find("0x00 0x02 0x00"), std::string::npos) << name << ": the version was asked";
    EXPECT_EQ(rig.gauge().dataFlash(), before) << name;
  }
}

TEST(DownloadCommand, AGaugeLeftInRomModePassesTheGateSoTheRunCanFinishIt) {
  GaugeRig rig(json{{"rom_mode", true}});
  tapDownload(rig);
  // It measures nothing there, but answers its status read at the ROM-mode address.
  EXPECT_NE(rig.busLog().find("w1@0x0b 0x66 r2 -> "), std::string::npos) << rig.busLog();
  EXPECT_NE(rig.busLog().find("0x00 0x02 0x00"), std::string::npos) << "the run never started";
  // The list has to hold a box for `front` to be valid; the run supplies one, whatever its
  // outcome.
  EXPECT_NE(rig.host.boxes.boxes().front(), kCantReadCurrent);
}

TEST(DownloadCommand, WithoutAReadoutTimerNoStopIsAttempted) {
  GaugeRig neverStarted;
  host::services().faults.timerStarts = true;
  host::services().faults.timerStops = true;
  neverStarted.script.at(10ms, [](host::Dialog& dialog) {
    dialog.tap(IDC_DOWNLOAD_DFI);
    dialog.tap(IDOK);
  });
  neverStarted.writeDfiFile("QOV_R5_FW130_MP.dfi", sampleImage(130));
  neverStarted.runWinMain();
  EXPECT_EQ(g_timerId, 0u);
  EXPECT_EQ(neverStarted.host.boxes.boxes(), Boxes{kSuccess});
}

TEST(DownloadCommand, AFailedStopIsReportedAndTheUpdateGoesOn) {
  GaugeRig stopFails;
  host::services().faults.timerStops = true;
  tapDownload(stopFails);
  EXPECT_EQ(stopFails.host.boxes.boxes(), (Boxes{{u"KillTimer error", u"Error"}, kSuccess}));
}

// A starting state of the gauge and the full list of boxes, in order, that a run from it shows.
struct ConfirmationCase {
  const char* name;
  json state;
  Boxes boxes;
};

class Confirmation : public ::testing::TestWithParam<ConfirmationCase> {};

TEST_P(Confirmation, EndsWithTheGaugesAnswer) {
  GaugeRig rig(GetParam().state);
  tapDownload(rig);
  EXPECT_EQ(rig.host.boxes.boxes(), GetParam().boxes);
}

// A delay of 2000 ms outlasts the first check but not the second, which gives the text with two
// exclamation marks; null means it never starts. Three erase failures use up all the attempts. In
// the last two cases the programming shows its own boxes before the confirmation adds the final
// one.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Confirmation,
    ::testing::Values(
        ConfirmationCase{"healthy", json::object(), {kSuccess}},
        ConfirmationCase{
            "impedance_track_slow_to_start", {{"it_enable_delay_ms", 2000}}, {kSuccessSecondTry}},
        ConfirmationCase{"impedance_track_never_starts", {{"it_enable_delay_ms", nullptr}}, {kItEnableFail}},
        ConfirmationCase{"erase_fails",
                         {{"faults", {{"erase_failures", 3}}}},
                         {{u"Flash could not be erased. Data Flash Image programming is aborted.", u"ERROR"},
                          {u" Download FAIL! ", u"ERROR"},
                          kDownloadFailed}},
        ConfirmationCase{"row_refused",
                         {{"faults", {{"refuse_rows", {0}}}}},
                         {{u" Can't write data correctly!  ", u"ERROR"},
                          {u" Download FAIL! ", u"ERROR"},
                          kDownloadFailed}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Confirmation, AnOkMarkerWithTheGaugeAbsentCannotEnableImpedanceTrack) {
  GaugeRig rig(json{{"faults", {{"driver_absent", true}}}});
  rig.writeDfiFile("OK_DFI_Download.txt", {});
  // The confirmation is called alone here, so the file and the flag that a successful run would
  // have left are both set by hand.
  g_okMarkerMade = true;
  rig.runInDialog([](host::Dialog&) { CheckDFIResult(); });
  const MessageBoxRequest writeFails{u" I2C_Write Open Handle Fail   ", u"ERROR"};
  const MessageBoxRequest readFails{u" I2C_Read Open Handle Fail   ", u"ERROR"};
  // Two rounds of two failed writes and one failed read, then the verdict.
  EXPECT_EQ(rig.host.boxes.boxes(),
            (Boxes{writeFails, writeFails, readFails, writeFails, writeFails, readFails, kItEnableFail}));
  // Each failed write waits 150 ms before and 1000 ms after; each failed read 1000 ms.
  constexpr int kWrite = 150 + 1000;
  constexpr int kRead = 1000;
  // In the order they happen: four writes at 1150 ms, two reads at 1000 ms and 3200 ms of the
  // confirmation's own waits, 9800 ms together.
  EXPECT_EQ(rig.host.clock.totalPaused(),
            Milliseconds{1000 + kWrite + 200 + 1000 + kWrite + kRead + kWrite + 1000 + kWrite + kRead});
}

TEST(DownloadCommand, DoneWhileABoxIsOpenEndsTheDialogOnceTheRunHasFinished) {
  GaugeRig rig(json{{"faults", {{"erase_failures", 3}}}});
  bool endedInsideTheBox = false;
  // Only the first box is answered with Done; the later ones are just recorded.
  rig.host.boxes.onShow([&](const MessageBoxRequest&, std::size_t index) {
    if (index != 0) return;
    host::Dialog& dialog = *rig.dialogs().active();
    dialog.tap(IDOK);
    // Already true while the box is still open, though the run below it has yet to finish.
    endedInsideTheBox = dialog.ended();
  });
  rig.writeDfiFile("QOV_R5_FW130_MP.dfi", sampleImage(130));
  rig.script.tapAt(3001ms, IDC_DOWNLOAD_DFI);
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_TRUE(endedInsideTheBox);
  // The failed erase, the failed download and the confirmation's verdict.
  EXPECT_EQ(rig.host.boxes.boxes().size(), 3u) << "the run and its confirmation did not finish";
  EXPECT_EQ(rig.host.boxes.boxes().back(), kDownloadFailed);
  EXPECT_FALSE(rig.gauge().romMode());
}

TEST(DownloadCommand, ATapWhileTheGateBoxIsOpenRunsTheCommandAgain) {
  // Pairs of time in ms and current in mA: 80 at the first tap, at 3001 ms, and 30 from 5001 ms
  // on.
  GaugeRig rig(json{{"current_mA", json::array({{0, 80}, {5000, 80}, {5001, 30}})}});
  rig.host.boxes.onShow([&rig](const MessageBoxRequest& box, std::size_t) {
    // Without this the success box would tap the button again as well.
    if (box != kGateRefused) return;
    rig.host.clock.waitUntil(6000ms);
    // The second command runs inside the first one's box: the clock now stands at 6000 ms, the
    // gate reads 30 mA and the update goes through before the first command returns.
    rig.dialogs().active()->tap(IDC_DOWNLOAD_DFI);
  });
  tapDownload(rig);
  EXPECT_EQ(rig.host.boxes.boxes(), (Boxes{kGateRefused, kSuccess}));
  EXPECT_EQ(test::Image(rig.gauge().dataFlash().begin(), rig.gauge().dataFlash().end()), sampleImage(130));
}

}  // namespace
