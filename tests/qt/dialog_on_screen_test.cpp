// The dialog as Qt draws it: controls, their places, the shell's caption bar, screenshots.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <fstream>

#include "platform/qt/widget_properties.h"
#include "tests/qt/qt_dialog_rig.h"
#include "tests/qt/screenshots.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace {

using host::Control;

QString textOf(const Control& control) { return QString::fromStdU16String(control.text); }

// What each control must be on screen: its widget's type and the text it shows.
void expectDrawnAsItsClass(const Control& control, QWidget* widget) {
  // The style comes from the template's item, not from the running control, so it tells how the
  // control was meant to start.
  const std::uint32_t style = control.item->style;
  const std::u16string& name = control.className;
  SCOPED_TRACE(QString::fromStdU16String(name).toStdString() + " " + std::to_string(control.id));
  // A fatal check in a helper leaves only the helper, so the caller still goes on to the remaining
  // controls.
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->property(qtui::kControlClassProperty).toString(), QString::fromStdU16String(name));
  EXPECT_EQ(widget->isEnabled(), control.enabled);
  // Qt calls a widget visible only while its parents are shown too, so this holds only once the
  // window is up.
  EXPECT_EQ(widget->isVisible(), (style & 0x10000000) != 0);
  if (name == u"Static") {
    auto* label = qobject_cast<QLabel*>(widget);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), textOf(control));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  } else if (name == u"Button" && (style & 0xF) == 0x7) {
    // Group boxes share the class name "Button" and differ only in the low four bits of the style,
    // so they must be sorted out before the plain button branch.
    auto* group = qobject_cast<QGroupBox*>(widget);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), textOf(control));
  } else if (name == u"Button") {
    auto* button = qobject_cast<QPushButton*>(widget);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), textOf(control));
    // The same four bits tell the default button, value 1, from the other push buttons.
    EXPECT_EQ(button->isDefault(), (style & 0xF) == 0x1);
  } else if (name == u"msctls_progress32") {
    auto* bar = qobject_cast<QProgressBar*>(widget);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), control.rangeLow);
    EXPECT_EQ(bar->maximum(), control.rangeHigh);
    EXPECT_EQ(bar->value(), control.position);
    EXPECT_FALSE(bar->isTextVisible());
  } else {
    // Any class not handled above must be this one, so a template with a new kind of control fails
    // here until it gets a branch.
    EXPECT_EQ(name, u"SIPPREF");
    EXPECT_FALSE(widget->isVisible());
  }
}

class DialogOnScreen : public ::testing::Test {
 protected:
  test::QtDialogRig rig;
};

TEST_F(DialogOnScreen, DrawsEveryControlOfTheTemplateWithItsTextClassAndState) {
  rig.onPoll = [this] {
    for (const Control& control : rig.dialog().controls())
      expectDrawnAsItsClass(control, rig.widgetOf(control));
    // On a desktop the window manager's title bar is the only one; Done sits below the controls,
    // and the window is no wider than they need.
    QWidget* window = rig.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Battery DFI Update"));
    EXPECT_EQ(window->findChild<QWidget*>(qtui::kCaptionBarName), nullptr);
    auto* done = window->findChild<QPushButton*>(qtui::kDoneButtonName);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Done"));
    EXPECT_TRUE(done->isVisible());
    EXPECT_GE(done->mapTo(window, QPoint(0, 0)).y(), rig.client()->geometry().bottom());
    EXPECT_EQ(window->width(), rig.client()->width());
    EXPECT_EQ(window->height(), rig.client()->height() + done->parentWidget()->height());
    done->click();
  };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_TRUE(rig.window() == nullptr || rig.window()->isHidden()) << "the window outlived its dialog";
}

TEST_F(DialogOnScreen, CentresAMessageBoxOnTheDialog) {
  bool posted = false;
  rig.onPoll = [&] {
    if (posted) return;
    // The poll runs again and again; without this flag each run would post another message and
    // raise another box.
    posted = true;
    rig.dialogs.post(WM_USER_CLICKED_OK);
  };
  QRect box, dialog;
  rig.answerWhen = [&](QMessageBox& shown) {
    // Both rectangles are taken while the box is still up, before Done ends the dialog and its
    // window goes away.
    box = shown.geometry();
    dialog = rig.window()->geometry();
    rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName)->click();
    return true;
  };
  EXPECT_EQ(rig.runWinMain(), 0);
  ASSERT_FALSE(box.isNull()) << "no box came";
  // Halving odd sizes can shift a centre by a pixel, hence the small allowance over both axes
  // together.
  EXPECT_LE((box.center() - dialog.center()).manhattanLength(), 2)
      << "box " << box.x() << "," << box.y() << " dialog " << dialog.x() << "," << dialog.y();
}

// A dialog unit is a quarter of the font's average letter width across and an eighth of its height
// down. The test works out both base units from the font itself, then compares every control with
// them.
TEST_F(DialogOnScreen, PlacesEachControlAtItsDialogUnitsTimesTheFontsBaseUnits) {
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(10);
  const QFontMetrics metrics(arial);
  // The average over the 52 letters, rounded to a whole pixel before it is used.
  const double bx = std::round(
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
      52.0);
  const double by = metrics.height();
  // Liberation Sans, metric compatible with the device's Arial, at 96 DPI.
  EXPECT_EQ(bx, 8);
  EXPECT_EQ(by, 15);

  std::ofstream layout(test::screenshotFolder() / "dialog-layout.txt");
  bool measured = false;
  rig.onPoll = [&] {
    if (measured) return;
    measured = true;
    const host::DialogTemplate& dialogTemplate = rig.dialog().dialogTemplate();
    // With base units 8 and 15, 140 units across give 140 * 8 / 4 = 280, and 157 down give 157 *
    // 15 / 8 = 294.375, which is drawn as 294.
    EXPECT_EQ(rig.client()->minimumSize(), QSize(280, 294));
    EXPECT_NEAR(rig.client()->minimumWidth(), dialogTemplate.cx * bx / 4, 1);
    EXPECT_NEAR(rig.client()->minimumHeight(), dialogTemplate.cy * by / 8, 1);
    for (const Control& control : rig.dialog().controls()) {
      const QRect shown = rig.widgetOf(control)->geometry();
      const host::DialogItem& item = *control.item;
      SCOPED_TRACE(control.id);
      // Positions are whole pixels while the products may have fractions, so each edge may be off
      // by one.
      EXPECT_NEAR(shown.left(), item.x * bx / 4, 1);
      EXPECT_NEAR(shown.top(), item.y * by / 8, 1);
      EXPECT_NEAR(shown.width(), item.cx * bx / 4, 1);
      EXPECT_NEAR(shown.height(), item.cy * by / 8, 1);
    }
    layout << rig.layout();
    rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName)->click();
  };
  rig.runWinMain();
  // Without this, a poll that never ran would leave every check above unexecuted and the test
  // would still pass.
  EXPECT_TRUE(measured);
}

TEST_F(DialogOnScreen, ShowsTheReadoutAtRestAndClosingTheWindowIsDone) {
  // Low byte first this is 45 mA, which the readout pads to three digits, "045".
  rig.bus.reply(0xAA, 0x14, {45, 0});
  bool quickened = false;
  rig.onPoll = [&] {
    // A quicker readout than every three seconds, so that the screenshot shows a value.
    if (!quickened) quickened = SetTimer(g_hDlg, READOUT_TIMER_ID, 10, nullptr) != 0;
    auto* readout = qobject_cast<QLabel*>(rig.widgetOf(IDC_CURRENT_VALUE));
    // Waits for a later poll until the value has arrived, so the screenshot is not taken of an
    // empty readout.
    if (readout->text() != QStringLiteral("045")) return;
    const QImage shot = rig.screenGrab(rig.window());
    test::saveScreenshot(shot, "dialog-at-rest.png");
    // Checks the pixels as well, since a label can hold the right text without having been
    // painted.
    EXPECT_TRUE(test::hasInk(rig.screenGrab(readout))) << "the readout is not on screen";
    rig.window()->close();
  };
  EXPECT_EQ(rig.runWinMain(), 0);
  EXPECT_GE(rig.readsOf(0xAA, 0x14), 1);
}

}  // namespace
