// What a person sees of the emulated gauge and of a run refused at start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/refusal_box.h"
#include "platform/qt/widget_properties.h"
#include "tests/qt/qt_dialog_rig.h"

namespace {

TEST(EmulatedGauge, TheWindowTitleSaysSo) {
  auto& frontend = test::QtSession::current().frontend();
  frontend.setTitleSuffix(u" (emulated gauge)");
  QString title;
  {
    test::QtDialogRig rig;
    rig.onPoll = [&] {
      title = rig.window()->windowTitle();
      rig.window()->findChild<QPushButton*>(qtui::kDoneButtonName)->click();
    };
    EXPECT_EQ(rig.runWinMain(), 0);
  }
  frontend.setTitleSuffix(u"");
  EXPECT_EQ(title, QStringLiteral("Battery DFI Update (emulated gauge)"));
}

TEST(StartUpRefusal, IsShownToAPersonInABoxWithTheLineItWroteToStandardError) {
  std::vector<std::pair<QString, QString>> seen;
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&seen] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      seen.emplace_back(box->windowTitle(), box->text());
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start();
  app::showRefusal(
      0, nullptr, &test::QtSession::current().frontend(),
      "battery-dfi-update: /dev/i2c-7: cannot open the I2C adapter: No such file or directory\n");
  EXPECT_EQ(seen,
            (std::vector<std::pair<QString, QString>>{
                {QStringLiteral("Error"),
                 QStringLiteral("/dev/i2c-7: cannot open the I2C adapter: No such file or directory")}}));
}

}  // namespace
