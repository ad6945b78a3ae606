#include "ui/update_dialog.h"

#include <gtest/gtest.h>

#include "platform/host/services.h"
#include "tests/support/dialog_rig.h"
#include "ui/resource.h"

namespace {

using host::Milliseconds;
using namespace std::chrono_literals;

std::u16string readout(host::Dialog& dialog) { return dialog.control(IDC_CURRENT_VALUE)->text; }

class UpdateDialog : public ::testing::Test {
 protected:
  test::DialogRig rig;
  test::ScriptedBus& bus() { return rig.bus; }
};

TEST_F(UpdateDialog, ShowsTheCurrentEveryThreeSecondsFromSetUp) {
  // One reply for each refresh, low byte first: 0xD0 0x07 is 0x07D0, or 2000, and 0xF6 0xFF is -10
  // as a signed 16-bit number, which the readout shows as three blanks.
  for (const std::vector<std::uint8_t>& raw :
       {std::vector<std::uint8_t>{45, 0}, {0, 0}, {0xD0, 0x07}, {0xF6, 0xFF}}) {
    bus().reply(0xAA, 0x14, raw);
  }
  std::vector<std::u16string> seen;
  // The times stand just before and on the refreshes: at 2999 ms the readout is still empty, at
  // 3000 ms it shows 045.
  for (const auto time : {0ms, 2999ms, 3000ms, 5999ms, 6000ms, 9000ms, 12000ms}) {
    rig.script.at(time, [&seen](host::Dialog& dialog) { seen.push_back(readout(dialog)); });
  }
  rig.script.at(0ms, [](host::Dialog& dialog) {
    EXPECT_EQ(dialog.shellFlags(), SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN);
    EXPECT_TRUE(dialog.hasTimer(READOUT_TIMER_ID));
  });
  rig.script.tapAt(12000ms, IDOK);

  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_EQ(g_timerId, READOUT_TIMER_ID);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"", u"", u"045", u"045", u"000", u"2000", u"   "}));
  EXPECT_TRUE(rig.host().boxes.boxes().empty());
}

TEST_F(UpdateDialog, WithTheDriverAbsentEachRefreshShowsTheReadFailureThenZero) {
  // By 6001 ms the timer has fired twice, at 3000 and 6000 ms, hence the two boxes expected below.
  bus().isPresent = false;
  std::u16string shown;
  rig.script.at(6001ms, [&shown](host::Dialog& dialog) { shown = readout(dialog); });
  rig.script.tapAt(6001ms, IDOK);
  rig.runWinMain();
  EXPECT_EQ(rig.host().boxes.boxes(),
            (std::vector<host::MessageBoxRequest>(
                2, host::MessageBoxRequest{u" I2C_Read Open Handle Fail   ", u"ERROR"})));
  EXPECT_EQ(shown, u"000");
}

TEST_F(UpdateDialog, OnlyDoneAndDownloadCommandsDoAnything) {
  bool endedEarly = false;
  rig.script.at(1ms, [&endedEarly](host::Dialog& dialog) {
    for (const int id : {2, 999, IDC_PROGRESS, IDC_CURRENT_LABEL, IDC_CURRENT_VALUE, 0xFFFF}) {
      dialog.send(WM_COMMAND, static_cast<WPARAM>(id), 0);
    }
    // Noted here, before the later tap on Done ends the dialog for good.
    endedEarly = dialog.ended();
  });
  rig.script.at(3001ms, [](host::Dialog& dialog) {
    // The readout was still refreshed at 3000 ms, so the ignored commands did not stop the timer.
    EXPECT_EQ(readout(dialog), u"000");
    EXPECT_TRUE(dialog.control(IDC_DOWNLOAD_DFI)->enabled);
    dialog.tap(IDOK);
    EXPECT_TRUE(dialog.ended());
    EXPECT_EQ(dialog.result(), IDOK);
  });
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_FALSE(endedEarly);
  EXPECT_TRUE(rig.host().boxes.boxes().empty());
}

TEST_F(UpdateDialog, AMessageFromOutsideShowsItsBoxAndNothingElse) {
  rig.script.at(10ms, [this](host::Dialog&) { rig.run.dialogs().post(WM_USER_CLICKED_OK); });
  // Done comes before the first refresh at 3000 ms, so a transfer could only have come from the
  // message.
  rig.script.tapAt(20ms, IDOK);
  rig.runWinMain();
  EXPECT_EQ(rig.host().boxes.boxes(),
            (std::vector<host::MessageBoxRequest>{{u"User Clicked OK.", u"Notification Callback"}}));
  EXPECT_TRUE(bus().transfers.empty());
}

TEST_F(UpdateDialog, WithoutTheShellsExtraControlsThereIsNoDialog) {
  host::services().faults.extraControls = true;
  bool opened = false;
  rig.script.at(0ms, [&opened](host::Dialog&) { opened = true; });
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(rig.host().boxes.boxes().empty());
  EXPECT_TRUE(bus().transfers.empty());
}

}  // namespace
