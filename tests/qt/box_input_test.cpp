// A tap or a key meant for a box never reaches the dialog: the second tap of a double tap and a
// second Enter, which the window system delivers once the box is gone, land on no control. Input
// queued as the platform queues it, delivered by the event loop.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "gauge/full_access_key.h"
#include "platform/qt/widget_properties.h"
#include "tests/qt/qt_dialog_rig.h"
#include "tests/qt/queued_input.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace {

void queueEnterOn(QWidget* widget) {
  QWindow* window = widget->window()->windowHandle();
  QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                         QStringLiteral("\r"));
  QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier,
                                         QStringLiteral("\r"));
}

// Counts the Download DFI commands the dialog handles.
struct DownloadCommands {
  explicit DownloadCommands(test::QtDialogRig& rig) {
    rig.onMessage = [this](UINT message, WPARAM first) {
      if (message == WM_COMMAND && LOWORD(first) == IDC_DOWNLOAD_DFI) ++count;
    };
  }
  int count = 0;
};

TEST(BoxInput, TheSecondTapOrEnterOfADoubleOneNeverReachesTheDialog) {
  using Queue = std::function<void(QWidget*)>;
  for (const auto& [name, queue] : {std::pair<const char*, Queue>{"a double tap", test::queueClickOn},
                                    std::pair<const char*, Queue>{"a double Enter", queueEnterOn}}) {
    SCOPED_TRACE(name);
    test::QtDialogRig rig{FullAccessKey{0x0414, 0x3672}};
    // Too high at the first tap; any later one would start an update.
    rig.bus.reply(0xAA, 0x14, {100, 0});
    DownloadCommands downloads(rig);
    QWidget* download = nullptr;
    QElapsedTimer sinceClosed;
    QPointer<QMessageBox> first;
    rig.answerWhen = [&](QMessageBox& box) {
      if (first != nullptr && first != &box) return true;
      if (first == nullptr) {
        first = &box;
        // The first of the two answers the box; the second comes as the window system delivers
        // it, to the dialog once the box has gone, however late the tool takes it.
        QObject::connect(&box, &QDialog::finished, [&] {
          queue(download);
          sinceClosed.start();
        });
        queue(box.button(QMessageBox::Ok));
      }
      return false;
    };
    enum class Step { tap, double_, later, done } step = Step::tap;
    rig.onPoll = [&] {
      download = rig.widgetOf(IDC_DOWNLOAD_DFI);
      // The keys are Download DFI's while no box has them.
      if (rig.openBox() == nullptr) download->setFocus(Qt::OtherFocusReason);
      if (step == Step::tap) {
        queue(download);
        step = Step::double_;
      } else if (step == Step::double_ && sinceClosed.isValid() && sinceClosed.elapsed() > 1000) {
        EXPECT_EQ(downloads.count, 1) << "the second tap reached Download DFI";
        // The same input a moment later is the person's own, and is taken.
        queue(download);
        step = Step::later;
      } else if (step == Step::later && downloads.count == 2 && rig.openBox() == nullptr) {
        step = Step::done;
        rig.dialog().end(0);
      }
    };
    EXPECT_EQ(rig.runWinMain(), 0);
    EXPECT_EQ(step, Step::done);
    EXPECT_EQ(downloads.count, 2);
  }
}

// Done tapped during an update's pause, on the real clock: the logic holds the thread, and the
// tap is heard at once, Done drawn pressed and disabled before the update's first box; the dialog
// ends when the update has returned. The rest of the person's input waits for the dialog.
TEST(BoxInput, DoneTappedDuringAnUpdatesPauseIsHeardAtOnce) {
  test::QtDialogRig rig{FullAccessKey{0x0414, 0x3672}};
  rig.clock.realTime(true);
  rig.bus.reply(0xAA, 0x14, {30, 0});
  rig.bus.reply(0xAA, 0x00, {0x01, 0x01});  // a firmware the tool has no image for: the update stops
  DownloadCommands downloads(rig);
  bool tapped = false;
  bool doneQueued = false;
  bool heardBeforeABox = false;
  rig.onPoll = [&] {
    auto* done = rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName);
    if (!tapped) {
      tapped = true;
      test::queueClickOn(rig.widgetOf(IDC_DOWNLOAD_DFI));
    } else if (!doneQueued && downloads.count == 1 && rig.dialog().depth() > 0) {
      // Inside the update: Done, then Download DFI again, as the window system queues them.
      doneQueued = true;
      test::queueClickOn(done);
      test::queueClickOn(rig.widgetOf(IDC_DOWNLOAD_DFI));
    } else if (doneQueued && rig.boxes.empty() && !done->isEnabled() && done->isDown()) {
      heardBeforeABox = true;
    }
  };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_TRUE(doneQueued);
  EXPECT_TRUE(heardBeforeABox) << "Done was not drawn taken while the update held the thread";
  EXPECT_EQ(downloads.count, 1) << "the tap queued after Done started another update";
  EXPECT_FALSE(rig.boxes.empty()) << "the update did not run to its box";
}

// OK on the readout's box and Done straight after, taken by a loaded machine in the same go as
// the window system hands them over: Done's press comes before the box's loop has returned, its
// release in the failed read's pause that follows the box. Done is heard, at once.
TEST(BoxInput, DonePressedAsTheBoxIsAnsweredAndReleasedInThePauseAfterIsHeard) {
  test::QtDialogRig rig{FullAccessKey{0x0414, 0x3672}};
  rig.clock.realTime(true);
  rig.bus.isPresent = false;
  struct DoneTaps {
    int count = 0;
  } done;
  rig.onMessage = [&done](UINT message, WPARAM first) {
    if (message == WM_COMMAND && LOWORD(first) == IDOK) ++done.count;
  };
  bool quickened = false;
  rig.onPoll = [&] {
    if (!quickened) quickened = SetTimer(g_hDlg, READOUT_TIMER_ID, 30, nullptr) != 0;
  };
  int boxes = 0;
  rig.answerWhen = [&](QMessageBox& box) {
    if (boxes++ > 0) return true;
    auto* doneButton = rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName);
    test::queueClickOn(box.button(QMessageBox::Ok));
    test::queuePressOn(doneButton);
    // A quarter into the 1 s pause after the failed read.
    QTimer::singleShot(250, [doneButton] { test::queueReleaseOn(doneButton); });
    return false;
  };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_EQ(done.count, 1) << "Done was lost";
  EXPECT_EQ(boxes, 1) << "the readout went on after Done";
}

}  // namespace
