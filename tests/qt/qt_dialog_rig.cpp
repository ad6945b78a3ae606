#include "tests/qt/qt_dialog_rig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <sstream>

#include "platform/qt/widget_properties.h"
#include "tests/qt/boxes_on_screen.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace test {

namespace {

constexpr int kPollMs = 5;
// Generous: only a dialog that never ends waits it out, and a loaded machine can take a while to map one.
constexpr qint64 kGiveUpMs = 60000;

// The rig whose dialog runs; one at a time.
QtDialogRig* dialogRig = nullptr;

// The tool's dialog procedure, with the rig told of each message first.
INT_PTR toldProcedure(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  if (dialogRig != nullptr && dialogRig->onMessage) dialogRig->onMessage(message, first);
  return UpdateDlgProc(dialog, message, first, second);
}

}  // namespace

QtDialogRig::QtDialogRig(std::optional<FullAccessKey> key)
    : clock(QtSession::current().clock()),
      run_(app::LogicParts{clock, QtSession::current().frontend().presenter(),
                           QtSession::current().frontend().renderer(), driver_, root, trace, key}) {
  // Single shot, restarted first thing, so that a nested loop gets polled too.
  poll_.setSingleShot(true);
  QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
}

QtDialogRig::~QtDialogRig() {
  clock.onPause = nullptr;
  clock.realTime(false);
}

int QtDialogRig::runWinMain() {
  poll_.start(kPollMs);
  running_.start();
  // What the tool's entry does, on the procedure that tells the rig.
  dialogRig = this;
  SHInitExtraControls();
  const HINSTANCE module = run_.instance();
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDD_BATTERY_DFI_UPDATE), RT_DIALOG);
  DialogBoxIndirectParamW(module, static_cast<const DLGTEMPLATE*>(LoadResource(module, resource)), nullptr,
                          toldProcedure, 0);
  dialogRig = nullptr;
  poll_.stop();
  return 0;
}

void QtDialogRig::poll() {
  // Restarted before anything else because the click or onPoll below may enter a nested loop and
  // not return for a while.
  poll_.start(kPollMs);
  if (QMessageBox* box = openBox()) {
    // A box left open is met again on later polls; the mark keeps it from being recorded twice.
    if (!box->property("seen").toBool()) {
      box->setProperty("seen", true);
      boxes.push_back({box->text().toStdU16String(), box->windowTitle().toStdU16String()});
    }
    if (!answerWhen || answerWhen(*box)) box->button(QMessageBox::Ok)->click();
  }
  if (onPoll && running() && onScreen()) onPoll();
  // Boxes are closed before the dialog is ended, since their nested loops have to finish before
  // the dialog's own loop can return.
  if (running() && running_.elapsed() > kGiveUpMs && !dialog().ended()) {
    ADD_FAILURE() << "the dialog is still open";
    for (QMessageBox* box : test::boxesOnScreen()) box->done(QMessageBox::Ok);
    dialog().end(0);
  }
}

bool QtDialogRig::onScreen() {
  // A person sees the window only once it is exposed and has had its first paint.
  const QWidget* top = window();
  const bool exposed = top != nullptr && top->windowHandle() != nullptr && top->windowHandle()->isExposed();
  // True from the second exposed poll in a row: the first only sets exposedBefore_, and a poll
  // that finds the window hidden starts the count again.
  const bool painted = exposed && exposedBefore_;
  exposedBefore_ = exposed;
  return painted;
}

QWidget* QtDialogRig::window() const {
  // The window of a dialog that ended is kept hidden for a while.
  QWidget* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() != QLatin1String(qtui::kDialogWindowName)) continue;
    if (!widget->isHidden()) return widget;
    found = widget;
  }
  return found;
}

QWidget* QtDialogRig::client() const {
  QWidget* top = window();
  return top != nullptr ? top->findChild<QWidget*>(qtui::kClientAreaName) : nullptr;
}

QWidget* QtDialogRig::widgetOf(const host::Control& control) const {
  QWidget* area = client();
  if (area == nullptr) return nullptr;
  // The renderer keeps each control's handle as a number in a widget property, which ties the
  // widget back to its control.
  const auto handle = reinterpret_cast<quintptr>(control.hwnd);
  for (QWidget* widget : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (widget->property(qtui::kControlHandleProperty).value<quintptr>() == handle) return widget;
  }
  return nullptr;
}

QMessageBox* QtDialogRig::openBox() const {
  // Nested boxes are answered innermost first, as a person would.
  return test::latestBox();
}

void QtDialogRig::expectBandReads(const QString& text) const {
  auto* band = client()->findChild<QLabel*>(qtui::kBandName);
  ASSERT_NE(band, nullptr) << "no band";
  EXPECT_TRUE(band->isVisible());
  EXPECT_EQ(band->text(), text);
  // The text is measured in the band's own font, so a band too narrow or too low for it fails.
  EXPECT_LE(QFontMetrics(band->font()).horizontalAdvance(text), band->contentsRect().width()) << "cut";
  EXPECT_GE(band->height(), QFontMetrics(band->font()).height()) << "cut";
  EXPECT_TRUE(client()->rect().contains(band->geometry()));
  for (QWidget* widget : client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (widget == band || !widget->isVisible()) continue;
    EXPECT_FALSE(widget->geometry().intersects(band->geometry()))
        << widget->property(qtui::kControlClassProperty).toString().toStdString() << " under the band";
  }
}

QImage QtDialogRig::screenGrab(const QWidget* widget) const {
  const QWidget* top = widget->window();
  // grabWindow takes its offset from the top-level window, so the widget's corner is mapped there
  // first.
  const QPoint origin = widget->mapTo(top, QPoint(0, 0));
  return top->screen()
      ->grabWindow(top->winId(), origin.x(), origin.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

int QtDialogRig::readsOf(std::uint8_t address, std::uint8_t reg) const {
  return static_cast<int>(
      std::count_if(bus.transfers.begin(), bus.transfers.end(), [&](const auto& transfer) {
        return transfer.isRead && transfer.address == address && transfer.reg == reg;
      }));
}

std::string QtDialogRig::layout() {
  std::ostringstream lines;
  for (const host::Control& control : dialog().controls()) {
    const QRect shown = widgetOf(control)->geometry();
    // Edges are left plus width, not QRect::right(), which is one less: left 10 and width 50 give
    // 60, not 59.
    lines << control.id << ' ' << QString::fromStdU16String(control.className).toStdString() << ' '
          << shown.left() << ' ' << shown.top() << ' ' << shown.left() + shown.width() << ' '
          << shown.top() + shown.height() << '\n';
  }
  return lines.str();
}

}  // namespace test
