// What a person sees of the emulated gauge and of a run refused at start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include "app/operator/refusal_box.h"
#include "platform/qt/widget_properties.h"
#include "tests/qt/qt_dialog_rig.h"
#include "tests/qt/screenshots.h"

namespace {

// The suffix and band are set on the frontend shared by the whole test program, before the rig
// runs the dialog, and blanked afterwards so that later tests do not inherit them.
TEST(EmulatedGauge, TheTitleAndABandAcrossTheDialogSaySo) {
  auto& frontend = test::QtSession::current().frontend();
  frontend.setTitleSuffix(u" (emulated gauge)");
  frontend.setBand(u"Emulated gauge: no real battery");
  QString title;
  {
    test::QtDialogRig rig;
    rig.onPoll = [&] {
      title = rig.window()->windowTitle();
      rig.expectBandReads(QStringLiteral("Emulated gauge: no real battery"));
      test::saveScreenshot(rig.screenGrab(rig.window()), "dialog-emulated-gauge.png");
      // Done ends the dialog, which lets runWinMain return; the title was copied first because the
      // window is gone by the time it is compared.
      rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName)->click();
    };
    EXPECT_EQ(rig.runWinMain(), 0);
  }
  frontend.setTitleSuffix(u"");
  frontend.setBand(u"");
  EXPECT_EQ(title, QStringLiteral("Battery DFI Update (emulated gauge)"));
}

TEST(StartUpRefusal, IsShownToAPersonInPlainWordsWithTheLineBelowAndItsPathsWhole) {
  const QString path = QStringLiteral("/media/operator/handheld-storage/DFI");
  QString text;
  QFont font;
  QTimer answer;
  answer.setInterval(5);
  // Started before the box is shown, so that its ticks run while the box waits and can read and
  // answer it.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      text = box->text();
      // Qt's own name for the label that holds a message box's text; its font is needed to measure
      // the wrapping below.
      font = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font();
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start();
  // The program's name and the final line break are dropped from this line and its first letter is
  // raised before it is shown.
  app::showRefusal(
      test::QtSession::current().frontend(), app::Refusal::InUse,
      ("battery-dfi-update: the device folder " + path + " is in use by process 4242\n").toStdString());
  // U+2060, the word joiner, is invisible and forbids a line break, so it is taken out before
  // comparing.
  EXPECT_EQ(QString(text).remove(QChar(0x2060)),
            QStringLiteral("This battery or its folder is in use by another Battery DFI Update.\n"
                           "Close the other one, or wait until its update has ended, then start again.\n\n"
                           "The device folder ") +
                path + QStringLiteral(" is in use by process 4242"));
  // However narrow the box, the path is never cut at its slashes.
  const QFontMetrics metrics(font);
  // Starts at the narrowest width that holds the whole path and widens in steps of 7 px up to the
  // width of the text on one line.
  for (int width = metrics.horizontalAdvance(path); width < metrics.horizontalAdvance(text); width += 7) {
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      const QString shown = text.mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
      // A laid-out line with a slash in it must hold the entire path.
      EXPECT_TRUE(!shown.contains(QLatin1Char('/')) || shown.contains(path))
          << width << " px: " << shown.toStdString();
    }
    layout.endLayout();
  }
}

}  // namespace
