// Full screen on a portrait screen the size of a handheld's: the dialog spans it. On a landscape
// screen it is scaled to the screen's height and centred, its boxes over it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <span>

#include "app/operator/refusal_box.h"
#include "platform/host/dialog_template.h"
#include "platform/qt/widget_properties.h"
#include "tests/qt/boxes_on_screen.h"
#include "tests/qt/qt_dialog_rig.h"
#include "tests/qt/screenshots.h"
#include "tests/support/temp_dir.h"
#include "tests/xvfb/x_server.h"
#include "ui/dialog_template.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

// The dialog's Qt session in full screen on an X server of its own, `width` by `height`.
struct FullScreenSession {
  FullScreenSession(int width, int height) : server(width, height, folder.path()) {
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    session.emplace(argc, argv, true);
  }

  test::TempDir folder;
  test::XServer server;
  int argc = 1;
  char name[10] = "test_xvfb";
  char* argv[2] = {name, nullptr};
  std::optional<test::QtSession> session;
};

// Where a widget stands on the screen, a window of its own or inside one.
QRect screenRect(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }

// The columns of `area` that hold a dark pixel: the extent of the text drawn there.
std::pair<int, int> inkColumns(const QImage& shown, const QRect& area) {
  int left = area.right() + 1, right = area.left() - 1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (shown.pixelColor(x, y).lightness() >= 96) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  return {left, right};
}

// The text and OK of a box stand centred in it, as the device lays them out.
void expectTextAndOkCentred(const QImage& shown, QMessageBox& box) {
  const QRect onScreen = screenRect(box);
  const QRect ok = screenRect(*box.button(QMessageBox::Ok));
  EXPECT_LE(std::abs((ok.left() - onScreen.left()) - (onScreen.right() - ok.right())), 1)
      << "OK stands " << ok.left() - onScreen.left() << " px from the left, " << onScreen.right() - ok.right()
      << " px from the right";
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QRect text = screenRect(*label) & onScreen.adjusted(4, 0, -4, 0);
  const auto [left, right] = inkColumns(shown, text);
  ASSERT_LE(left, right) << "no text drawn";
  EXPECT_LE(std::abs((left - onScreen.left()) - (onScreen.right() - right)), 4)
      << "the text stands " << left - onScreen.left() << " px from the left, " << onScreen.right() - right
      << " px from the right";
}

// The first box is looked at by `look` once the screen shows it (mapped, and painted since) and
// answered; then Done ends the dialog, once the rig's own poll has measured it.
void lookAtTheFirstBox(test::QtDialogRig& rig, bool& measured, bool& boxMeasured,
                       const std::function<void(QMessageBox&)>& look) {
  rig.answerWhen = [&boxMeasured, look, exposedPolls = 0](QMessageBox& box) mutable {
    if (boxMeasured) return true;
    exposedPolls += box.window()->windowHandle()->isExposed() ? 1 : 0;
    if (exposedPolls < 10) return false;
    boxMeasured = true;
    look(box);
    return true;
  };
  rig.onPoll = [&rig, &measured, &boxMeasured, measure = rig.onPoll] {
    if (!measured) return measure();
    if (boxMeasured) rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName)->click();
  };
}

TEST(FullScreen, TheDialogSpansAPortraitScreenWithTheDrawnCaption) {
  FullScreenSession screen(kWidth, kHeight);
  ASSERT_TRUE(screen.session->loaded()) << screen.session->error();
  test::QtSession& session = *screen.session;
  // No window manager draws a title in full screen: the drawn caption says the gauge is emulated.
  session.frontend().setTitleSuffix(u" (emulated gauge)");
  session.frontend().setBand(u"Emulated gauge: no real battery");

  test::QtDialogRig rig;
  bool measured = false;
  QRect seen;
  QImage atRest;
  rig.onPoll = [&] {
    QWidget* window = rig.window();
    seen = window->geometry();
    if (measured || seen != QRect(0, 0, kWidth, kHeight)) return;
    measured = true;
    QWidget* bar = rig.widgetOf(IDC_PROGRESS);
    EXPECT_GT(bar->mapTo(window, QPoint(bar->width(), 0)).x(), kWidth * 8 / 10);
    EXPECT_EQ(rig.client()->width(), kWidth);
    // The text grew with the layout: the readout's label is no longer its 96-DPI 13 pixels.
    EXPECT_GT(rig.widgetOf(IDC_CURRENT_LABEL)->fontInfo().pixelSize(), 2 * 13);
    QWidget* caption = window->findChild<QWidget*>(qtui::kCaptionBarName);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->findChild<QLabel*>()->text(), QStringLiteral("Battery DFI Update (emulated gauge)"));
    EXPECT_EQ(rig.client()->mapTo(window, QPoint(0, 0)), QPoint(0, caption->height()));
    rig.expectBandReads(QStringLiteral("Emulated gauge: no real battery"));
    // Done is as tall as the template's button and keeps its room beside the text.
    QWidget* download = rig.widgetOf(IDC_DOWNLOAD_DFI);
    auto* done = caption->findChild<QPushButton*>(qtui::kDoneButtonName);
    EXPECT_EQ(done->height(), download->height());
    const QFontMetrics metrics(done->font());
    EXPECT_EQ(done->width() - metrics.horizontalAdvance(done->text()),
              download->width() - metrics.horizontalAdvance(QStringLiteral("Download DFI")));
    std::ofstream(test::screenshotFolder() / "dialog-layout-720x1280.txt") << rig.layout();
    atRest = rig.screenGrab(window);
    test::saveScreenshot(atRest, "dialog-full-screen-720x1280.png");
    rig.dialogs.post(WM_USER_CLICKED_OK);
  };
  bool boxMeasured = false;
  lookAtTheFirstBox(rig, measured, boxMeasured, [&](QMessageBox& box) {
    // The box reads and taps as the dialog does: its font, its button's height, over its middle.
    QWidget* download = rig.widgetOf(IDC_DOWNLOAD_DFI);
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->fontInfo().pixelSize(),
              download->fontInfo().pixelSize());
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    EXPECT_GE(ok->height(), download->height());
    EXPECT_EQ(ok->fontInfo().pixelSize(), download->fontInfo().pixelSize());
    EXPECT_GE(box.layout()->contentsMargins().left(), 2 * 9) << "the margins did not grow with the text";
    const QRect onScreen = screenRect(box);
    // Centred across the dialog, and moved just clear of Download DFI, where a second tap meant
    // for OK would start an update.
    EXPECT_LE(std::abs(onScreen.center().x() - rig.window()->geometry().center().x()), 2);
    EXPECT_FALSE(screenRect(*ok).intersects(screenRect(*download))) << "OK stands over Download DFI";
    EXPECT_LE(std::abs(screenRect(*ok).top() - screenRect(*download).bottom()), 2 * 9 + 2)
        << "the box went further than clear of Download DFI";
    EXPECT_TRUE(QRect(0, 0, kWidth, kHeight).contains(onScreen));
    // No window manager frames or places it: it stands inside the dialog's window, with its own
    // caption bar and frame, and its short text on one line. The dialog beside it is as it was:
    // nothing shades it.
    EXPECT_EQ(box.window(), rig.window());
    EXPECT_EQ(QApplication::focusWidget(), ok) << "the keys are not the box's";
    const QImage shown = box.screen()->grabWindow(0).toImage();
    const QPoint inCaption = onScreen.topLeft() + QPoint(4, 4);
    EXPECT_EQ(shown.pixelColor(inCaption), box.palette().color(QPalette::Highlight));
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    EXPECT_LT(label->height(), 2 * QFontMetrics(label->font()).lineSpacing()) << "the text wrapped";
    const QPoint beside(4, kHeight - 4);
    EXPECT_EQ(shown.pixelColor(beside), atRest.pixelColor(beside));
    expectTextAndOkCentred(shown, box);
    test::saveScreenshot(shown, "dialog-full-screen-box-720x1280.png");
  });
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_TRUE(measured) << "the window never filled the screen; it stood at " << seen.x() << "," << seen.y()
                        << " " << seen.width() << "x" << seen.height();
  EXPECT_TRUE(boxMeasured) << "no box came";
}

TEST(FullScreen, OnALandscapeScreenTheDialogIsCentredAndItsBoxesOverIt) {
  constexpr int kWide = 1280;
  constexpr int kLow = 720;
  FullScreenSession screen(kWide, kLow);
  ASSERT_TRUE(screen.session->loaded()) << screen.session->error();

  test::QtDialogRig rig;
  bool measured = false;
  QRect client;
  rig.onPoll = [&] {
    QWidget* window = rig.window();
    if (measured || window->geometry() != QRect(0, 0, kWide, kLow)) return;
    measured = true;
    client = QRect(rig.client()->mapTo(window, QPoint(0, 0)), rig.client()->size());
    EXPECT_LE(std::abs(client.left() - (kWide - client.right() - 1)), 1)
        << "the client area stands at " << client.left() << " of " << kWide << ", " << client.width()
        << " wide";
    test::saveScreenshot(rig.screenGrab(window), "dialog-full-screen-1280x720.png");
    rig.dialogs.post(WM_USER_CLICKED_OK);
  };
  bool boxMeasured = false;
  lookAtTheFirstBox(rig, measured, boxMeasured, [&](QMessageBox& box) {
    const QRect onScreen = screenRect(box);
    EXPECT_TRUE(client.contains(onScreen))
        << "the box is off the dialog's controls " << onScreen.x() << "," << onScreen.y() << " "
        << onScreen.width() << "x" << onScreen.height() << " client " << client.x() << "," << client.y()
        << " " << client.width() << "x" << client.height();
    test::saveScreenshot(box.screen()->grabWindow(0).toImage(), "dialog-full-screen-box-1280x720.png");
  });
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_TRUE(measured) << "the window never filled the screen";
  EXPECT_TRUE(boxMeasured) << "no box came";
}

// A refusal before the dialog (no key, a bad setting) on a full screen reads and taps as the
// dialog would: the dialog's scaled font, an OK the size of its button by its text, the text
// within the screen; inside a full-screen window, so that nothing frames it a second time.
TEST(FullScreen, ARefusalBeforeTheDialogReadsAndTapsAsTheDialogWould) {
  FullScreenSession screen(kWidth, kHeight);
  ASSERT_TRUE(screen.session->loaded()) << screen.session->error();
  test::QtSession& session = *screen.session;
  const auto parsed = host::parseDialogTemplate(
      std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE)));
  ASSERT_TRUE(parsed);
  session.frontend().lookLike(*parsed);

  int labelPixels = 0;
  QSize ok;
  QRect frame;
  int okBelowText = 0;
  bool ownWindow = true;
  QRect window;
  QTimer answer;
  answer.setInterval(20);
  int exposedPolls = 0;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QMessageBox* box = test::latestBox();
    if (box == nullptr || box->window()->windowHandle() == nullptr) return;
    exposedPolls += box->window()->windowHandle()->isExposed() ? 1 : 0;
    if (exposedPolls < 10) return;
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    labelPixels = label->fontInfo().pixelSize();
    ok = box->button(QMessageBox::Ok)->size();
    frame = screenRect(*box);
    okBelowText = screenRect(*box->button(QMessageBox::Ok)).top() - screenRect(*label).bottom();
    ownWindow = box->isWindow();
    window = box->window()->geometry();
    const QImage shown = box->screen()->grabWindow(0).toImage();
    test::saveScreenshot(shown, "refusal-full-screen-720x1280.png");
    expectTextAndOkCentred(shown, *box);
    box->button(QMessageBox::Ok)->click();
  });
  answer.start();
  app::showRefusal(
      session.frontend(), app::Refusal::NoKey,
      "battery-dfi-update: no full-access key, so the dialog does not open: set full_access_key in "
      "the settings file or BATTERY_DFI_FULL_ACCESS_KEY\n");
  // The dialog's own text grows past its 96-DPI 13 pixels on this screen; a finger-sized OK.
  EXPECT_GT(labelPixels, 2 * 13);
  EXPECT_GE(ok.height(), 60) << ok.width() << "x" << ok.height();
  EXPECT_GE(ok.width(), 200) << ok.width() << "x" << ok.height();
  EXPECT_TRUE(QRect(0, 0, kWidth, kHeight).contains(frame))
      << "the box is " << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y();
  EXPECT_FALSE(ownWindow) << "the box is a window of its own";
  EXPECT_EQ(window, QRect(0, 0, kWidth, kHeight)) << "the window it stands in does not fill the screen";
  EXPECT_LE(okBelowText, 2 * 13 * 2) << "OK stands " << okBelowText << " px below the text";
}

}  // namespace
