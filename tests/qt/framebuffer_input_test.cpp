// A platform that delivers the input it has queued from inside a window's show, as a framebuffer's
// does: a tap taken there runs before the box being shown is on screen.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <functional>
#include <vector>

#include "gauge/full_access_key.h"
#include "platform/qt/widget_properties.h"
#include "tests/qt/qt_dialog_rig.h"
#include "tests/qt/queued_input.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace {

// A platform that delivers the input it has queued from inside a box's show, as the framebuffer's
// does; says whether that is under way.
class DeliversInputWhileABoxShows final : public QObject {
 public:
  DeliversInputWhileABoxShows() { QApplication::instance()->installEventFilter(this); }
  ~DeliversInputWhileABoxShows() override { QApplication::instance()->removeEventFilter(this); }
  bool showingABox() const { return showing_; }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(target) != nullptr && !showing_) {
      showing_ = true;
      QWindowSystemInterface::flushWindowSystemEvents();
      showing_ = false;
    }
    return false;
  }

 private:
  bool showing_ = false;
};

class FramebufferInput : public ::testing::Test {
 protected:
  test::QtDialogRig rig{FullAccessKey{0x0414, 0x3672}};
};

// Done tapped just as the next failed readout brings its box up: a framebuffer freed that box's
// window while it still listed it (a crash on the handheld). The tap is taken once the box is up.
TEST_F(FramebufferInput, DoneQueuedAsAReadoutsBoxComesUpIsTakenOnceThatBoxIsUp) {
  rig.bus.isPresent = false;
  struct Taken {
    std::function<void()> onTick;
    std::function<void()> onDone;
  } taken;
  rig.onMessage = [&taken](UINT message, WPARAM first) {
    if (message == WM_TIMER && taken.onTick) taken.onTick();
    if (message == WM_COMMAND && LOWORD(first) == IDOK && taken.onDone) taken.onDone();
  };
  const DeliversInputWhileABoxShows platform;
  bool quickened = false;
  rig.onPoll = [&] {
    if (!quickened) quickened = SetTimer(g_hDlg, READOUT_TIMER_ID, 30, nullptr) != 0;
  };
  // The first box is answered with OK; the tick after it brings the next one up.
  int asked = 0;
  rig.answerWhen = [&](QMessageBox&) { return asked++ == 0; };
  bool queued = false;
  taken.onTick = [&] {
    if (asked == 0 || queued) return;
    queued = true;
    test::queueClickOn(rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName));
  };
  std::vector<bool> takenWhileShowing;
  taken.onDone = [&] { takenWhileShowing.push_back(platform.showingABox()); };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_TRUE(queued);
  EXPECT_EQ(takenWhileShowing, std::vector<bool>{false}) << "Done was taken while a box was being shown";
  EXPECT_EQ(rig.openBox(), nullptr) << "a box outlived the dialog";
}

}  // namespace
