// The dialog on Qt's event loop: taps, timer ticks inside message boxes, paints during pauses, leaving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <fstream>

#include "gauge/full_access_key.h"
#include "platform/qt/widget_properties.h"
#include "tests/qt/boxes_on_screen.h"
#include "tests/qt/qt_dialog_rig.h"
#include "tests/qt/screenshots.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace {

using host::MessageBoxRequest;

class DialogBehaviour : public ::testing::Test {
 protected:
  void clickDone() {
    QTest::mouseClick(rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName), Qt::LeftButton);
  }

  // A click on "Download DFI" at the first poll, then Done once that click's handling has returned.
  void clickDownloadThenDone() {
    rig.onPoll = [this, clicked = false]() mutable {
      if (clicked) return clickDone();
      clicked = true;
      QTest::mouseClick(rig.widgetOf(IDC_DOWNLOAD_DFI), Qt::LeftButton);
    };
  }

  void prepareAnUpdateThatSucceeds() {
    {
      std::filesystem::create_directories(rig.folder.path() / "DFI");
      std::ofstream image(rig.folder.path() / "DFI" / "QOV_R5_FW127_DV3.dfi", std::ios::binary);
      for (int i = 0; i < 1024; ++i) image.put(static_cast<char>(i * 7));
    }
    rig.bus.reply(0xAA, 0x00, {0x27, 0x01});  // firmware 0x2701, high byte first
    rig.bus.reply(0xAA, 0x00, {0x01, 0x00});  // Impedance Track running
  }

  test::QtDialogRig rig{FullAccessKey{0x0414, 0x3672}};
};

TEST_F(DialogBehaviour, AClickOnDownloadReachesTheCommandBranch) {
  rig.bus.reply(0xAA, 0x14, {100, 0});
  clickDownloadThenDone();
  EXPECT_EQ(rig.runWinMain(), 0);
  // The gate read the current and refused 100 mA with its box, shown as given.
  EXPECT_EQ(rig.boxes,
            (std::vector<MessageBoxRequest>{{u"Charging current > 60 mA or  at discharge state", u"Error"}}));
  EXPECT_EQ(rig.readsOf(0xAA, 0x14), 1);
}

TEST_F(DialogBehaviour, TimerTicksAndTapsReachTheDialogWhileAMessageBoxWaits) {
  bool started = false;
  int readsWhenOpened = -1;
  rig.onPoll = [&] {
    if (!started) {
      // A quicker readout, then the message from outside whose box stays open meanwhile.
      started = true;
      SetTimer(g_hDlg, READOUT_TIMER_ID, 20, nullptr);
      rig.dialogs.post(WM_USER_CLICKED_OK);
    }
    if (readsWhenOpened < 0 && !rig.boxes.empty()) readsWhenOpened = rig.readsOf(0xAA, 0x14);
  };
  bool doneTapped = false;
  bool answeredByDone = false;
  rig.answerWhen = [&](QMessageBox& box) {
    if (readsWhenOpened < 0 || rig.readsOf(0xAA, 0x14) < readsWhenOpened + 2) return false;
    // At rest Done ends the dialog and answers the box that would hold it open.
    doneTapped = true;
    clickDone();
    answeredByDone = rig.dialog().ended() && !box.isVisible();
    return false;
  };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_EQ(rig.boxes, (std::vector<MessageBoxRequest>{{u"User Clicked OK.", u"Notification Callback"}}));
  EXPECT_TRUE(doneTapped);
  EXPECT_TRUE(answeredByDone);
}

TEST_F(DialogBehaviour, WithTheDriverAbsentOneReadFailureBoxStaysUpAndClosingTheWindowLeaves) {
  rig.bus.isPresent = false;
  // Counts the readouts: 20 s of them at the dialog's 3 s.
  struct Ticks {
    int count = 0;
  } ticks;
  rig.onMessage = [&ticks](UINT message, WPARAM) { ticks.count += message == WM_TIMER ? 1 : 0; };
  int mostOpen = 0;
  bool quickened = false;
  bool closed = false;
  rig.onPoll = [&] {
    if (!quickened) quickened = SetTimer(g_hDlg, READOUT_TIMER_ID, 10, nullptr) != 0;
    mostOpen = std::max(mostOpen, static_cast<int>(test::boxesOnScreen().size()));
    if (closed || ticks.count < static_cast<int>(20000 / READOUT_PERIOD_MS)) return;
    closed = true;
    rig.window()->close();
  };
  rig.answerWhen = [](QMessageBox&) { return false; };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(mostOpen, 1);
  EXPECT_EQ(rig.boxes, (std::vector<MessageBoxRequest>{{u" I2C_Read Open Handle Fail   ", u"ERROR"}}));
  EXPECT_EQ(rig.openBox(), nullptr) << "a box outlived the dialog";
}

TEST_F(DialogBehaviour, TheProgressBarShowsEachPositionWhileTheThreadSleeps) {
  prepareAnUpdateThatSucceeds();

  QImage onScreen, expected, window;
  bool buttonDisabled = false;
  rig.clock.onPause = [&](host::Milliseconds) {
    const host::Control& progress = *rig.dialog().control(IDC_PROGRESS);
    if (progress.position != 22 || !onScreen.isNull()) return;
    auto* bar = qobject_cast<QProgressBar*>(rig.widgetOf(progress));
    onScreen = rig.screenGrab(bar);
    window = rig.screenGrab(rig.window());
    // Painted on demand: what 22 of 50 looks like.
    expected = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    buttonDisabled = !rig.widgetOf(IDC_DOWNLOAD_DFI)->isEnabled();
  };
  clickDownloadThenDone();
  EXPECT_EQ(rig.runWinMain(), 0);

  EXPECT_EQ(rig.boxes, (std::vector<MessageBoxRequest>{{u"Battery DFI update success !", u"INFO"}}));
  ASSERT_FALSE(onScreen.isNull()) << "position 22 never came";
  EXPECT_EQ(onScreen, expected) << "the screen did not show 22 of 50 during the pause";
  EXPECT_TRUE(buttonDisabled);
  test::saveScreenshot(window, "dialog-mid-download.png");
}

TEST_F(DialogBehaviour, DoneInAnUpdatesBoxEndsTheDialogOnlyOnceThePersonAnswersIt) {
  prepareAnUpdateThatSucceeds();
  rig.onPoll = [this, clicked = false]() mutable {
    if (!clicked) QTest::mouseClick(rig.widgetOf(IDC_DOWNLOAD_DFI), Qt::LeftButton);
    clicked = true;
  };
  bool doneTapped = false;
  bool stayedOpen = false;
  bool heard = false;
  bool dialogsLook = false;
  rig.answerWhen = [&](QMessageBox& box) {
    if (doneTapped) return true;
    doneTapped = true;
    // On a desktop too the box reads in the dialog's font, its OK a word alone.
    dialogsLook = box.font() == rig.window()->font() && box.button(QMessageBox::Ok)->icon().isNull();
    clickDone();
    stayedOpen = rig.dialog().ended() && box.isVisible();
    // Done shows it was heard: pressed, and taking no more taps.
    const auto* done = rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName);
    heard = done->isDown() && !done->isEnabled();
    return false;
  };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_EQ(rig.boxes, (std::vector<MessageBoxRequest>{{u"Battery DFI update success !", u"INFO"}}));
  EXPECT_TRUE(stayedOpen) << "Done took the update's result away before the person read it";
  EXPECT_TRUE(heard) << "Done looked as if it had not been tapped";
  EXPECT_TRUE(dialogsLook) << "the box's font or OK is not the dialog's";
}

}  // namespace
