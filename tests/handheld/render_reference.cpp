// The handheld's screen as this machine's build draws it: the whole tool in this process, full
// screen on Qt's offscreen platform at the handheld's size and 96 DPI, on the emulated gauge. It
// saves the screen at rest and at the final box, and writes where a finger taps "Download DFI",
// "Done" and the box's OK ("NAME X Y" lines), as a person's update goes through them: Done is
// tapped mid-update, so the final box stands over a Done drawn taken. With
// "readout-box" it waits instead for the box of a failed readout, saves it, answers it and leaves.
// With "as-a-real-battery" the screens are those of a gauge on an adapter: the emulated gauge's
// band hidden, and the title without its suffix.
//
// usage: render_reference OUT_DIR ROOT SIM_STATE [readout-box] [as-a-real-battery]
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/qt/widget_properties.h"
#include "tests/qt/boxes_on_screen.h"
#include "tests/support/in_process_tool.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
// The readout's first refresh comes 3 s after the dialog opens.
constexpr int kRestMs = 3600;
// A box is grabbed once it has had time to paint.
constexpr int kBoxSettleMs = 500;
// Done is tapped this long into the update, among the rows.
constexpr int kDoneTappedAfterMs = 10000;

std::filesystem::path g_out;

enum class Step { waitingForDialog, atRest, updating, closing };

struct Person {
  Step step = Step::waitingForDialog;
  QElapsedTimer since;
  QElapsedTimer updating;
  bool doneTapped = false;
  std::ofstream taps;
  std::unique_ptr<QTimer> poll;
  bool readoutBox = false;
  bool asARealBattery = false;
};

Person* g_person = nullptr;

void grabScreen(const char* name) {
  const QString path = QString::fromStdString((g_out / name).string());
  if (!QGuiApplication::primaryScreen()->grabWindow(0).save(path))
    std::fprintf(stderr, "cannot save %s\n", name);
}

void tapAt(const char* name, const QWidget* widget) {
  const QPoint centre = widget->mapToGlobal(widget->rect().center());
  g_person->taps << name << ' ' << centre.x() << ' ' << centre.y() << std::endl;
}

QWidget* dialogWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->objectName() == QLatin1String(qtui::kDialogWindowName)) return widget;
  }
  return nullptr;
}

QMessageBox* openBox() { return test::latestBox(); }

QPushButton* buttonWithText(QWidget* window, const QString& text) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// What the dialog shows for a real battery: no band, and the caption's title the template's own.
void drawAsARealBattery(QWidget* window) {
  if (QWidget* band = window->findChild<QWidget*>(qtui::kBandName)) band->hide();
  const QString suffix = QStringLiteral(" (emulated gauge)");
  if (!window->windowTitle().endsWith(suffix)) return;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->text() == window->windowTitle()) label->setText(label->text().chopped(suffix.size()));
  }
  window->setWindowTitle(window->windowTitle().chopped(suffix.size()));
}

// Later calls wait for the click to return: the update runs inside it.
void clickLater(QAbstractButton* button) { QTimer::singleShot(0, button, &QAbstractButton::click); }

// A finger on `widget` as the platform delivers it: to its window, which the update holds.
void touch(QWidget* widget) {
  QWindow* window = widget->window()->windowHandle();
  const QPointF local = widget->mapTo(widget->window(), QPointF(widget->rect().center()));
  const QPointF global = widget->mapToGlobal(QPointF(widget->rect().center()));
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
  }
}

void poll() {
  Person& person = *g_person;
  QWidget* window = dialogWindow();
  if (window == nullptr) return;
  switch (person.step) {
    case Step::waitingForDialog:
      if (window->geometry() != QRect(0, 0, kWidth, kHeight)) return;
      if (person.asARealBattery) drawAsARealBattery(window);
      person.step = Step::atRest;
      person.since.start();
      return;
    case Step::atRest: {
      if (person.readoutBox) {
        QMessageBox* box = openBox();
        if (box == nullptr || person.since.elapsed() < kRestMs) return;
        grabScreen("handheld-reference-readout-box.png");
        tapAt("ok", box->button(QMessageBox::Ok));
        tapAt("done", window->findChild<QWidget*>(qtui::kDoneButtonName));
        person.step = Step::closing;
        clickLater(box->button(QMessageBox::Ok));
        return;
      }
      if (person.since.elapsed() < kRestMs) return;
      grabScreen("handheld-reference-at-rest.png");
      QPushButton* download = buttonWithText(window, QStringLiteral("Download DFI"));
      if (download == nullptr) return;
      tapAt("download", download);
      tapAt("done", window->findChild<QWidget*>(qtui::kDoneButtonName));
      person.step = Step::updating;
      person.since.invalidate();
      person.updating.start();
      clickLater(download);
      return;
    }
    case Step::updating: {
      if (!person.doneTapped && person.updating.elapsed() > kDoneTappedAfterMs) {
        person.doneTapped = true;
        touch(window->findChild<QWidget*>(qtui::kDoneButtonName));
      }
      QMessageBox* box = openBox();
      if (box == nullptr) return;
      if (!person.since.isValid()) person.since.start();
      if (person.since.elapsed() < kBoxSettleMs) return;
      grabScreen("handheld-reference-final-box.png");
      tapAt("ok", box->button(QMessageBox::Ok));
      person.step = Step::closing;
      clickLater(box->button(QMessageBox::Ok));
      return;
    }
    case Step::closing:
      if (openBox() != nullptr) return;
      clickLater(window->findChild<QPushButton*>(qtui::kDoneButtonName));
      return;
  }
}

// Runs once the tool's module has made the application.
void startPerson() {
  g_person->poll = std::make_unique<QTimer>();
  QObject::connect(g_person->poll.get(), &QTimer::timeout, poll);
  QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_person->poll.reset(); });
  g_person->poll->start(50);
}

}  // namespace

int main(int argc, char** argv) {
  Person person;
  bool understood = argc >= 4;
  for (int i = 4; i < argc; ++i) {
    const std::string mode = argv[i];
    person.readoutBox = person.readoutBox || mode == "readout-box";
    person.asARealBattery = person.asARealBattery || mode == "as-a-real-battery";
    understood = understood && (mode == "readout-box" || mode == "as-a-real-battery");
  }
  if (!understood) {
    std::fprintf(stderr,
                 "usage: render_reference OUT_DIR ROOT SIM_STATE [readout-box] [as-a-real-battery]\n");
    return 2;
  }
  g_out = argv[1];
  const std::string screen = (g_out / "offscreen-screen.json").string();
  std::ofstream(screen) << R"({"screens": [{"name": "handheld", "x": 0, "y": 0, "width": )" << kWidth
                        << R"(, "height": )" << kHeight << R"(, "logicalDpi": 96, "logicalBaseDpi": 96}]})";
  const std::string platform = "offscreen:configfile=" + screen;
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);

  person.taps.open(g_out / "taps.txt");
  g_person = &person;
  qAddPreRoutine(startPerson);

  const std::filesystem::path config = g_out / "no-settings";
  std::ofstream{config};
  const auto outcome = test::runToolInProcess(
      {"--bus", "sim", "--root", argv[2], "--sim-state", argv[3], "--config", config.string(),
       "--fullscreen"},
      {{"BATTERY_DFI_FULL_ACCESS_KEY", "0x1234 0x5678"}, {"QT_QPA_PLATFORM", platform}}, config,
      g_out / "no-system-log");
  std::fputs(outcome.err.c_str(), stderr);
  if (person.step != Step::closing) {
    std::fprintf(stderr, "render_reference: the person never reached the last box\n");
    return 1;
  }
  return outcome.status;
}
