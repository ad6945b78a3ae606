#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>
#include <vector>

#include "app/run/wired_logic.h"
#include "platform/host/dialog_manager.h"
#include "tests/qt/qt_session.h"
#include "tests/support/scripted_bus.h"
#include "tests/support/temp_dir.h"

namespace host {

// For test failure messages: the box as the operator read it.
inline void PrintTo(const MessageBoxRequest& box, std::ostream* out) {
  *out << "[" << QString::fromStdU16String(box.shownCaption()).toStdString() << "] \""
       << QString::fromStdU16String(box.text).toStdString() << "\"";
}

}  // namespace host

namespace test {

// The tool's module (template 104) on the Qt renderer and Qt message boxes, "O2C1:" on a scripted
// bus, the device root in a fresh folder, the full-access key where one is given. A poll every few
// milliseconds, in nested loops too, lets the test act as a person would: look at boxes, answer them, tap. A
// dialog still open after a while fails the test and is ended.
class QtDialogRig {
 public:
  explicit QtDialogRig(std::optional<FullAccessKey> key = std::nullopt);
  ~QtDialogRig();

  int runWinMain();

  // Called on every poll while the dialog runs and its window is on screen.
  std::function<void()> onPoll;
  // Called with each message just before the dialog's procedure handles it (nested ones too).
  std::function<void(UINT message, WPARAM first)> onMessage;
  // Whether to answer a box that is open now; the default answers at once.
  std::function<bool(QMessageBox& box)> answerWhen;
  // Every box seen, with the caption and text it showed.
  std::vector<host::MessageBoxRequest> boxes;

  host::Dialog& dialog() { return *dialogs.active(); }
  bool running() { return dialogs.active() != nullptr; }
  QWidget* window() const;
  QWidget* client() const;
  QWidget* widgetOf(const host::Control& control) const;
  QWidget* widgetOf(int id) { return widgetOf(*dialog().control(id)); }
  QMessageBox* openBox() const;
  // Fails the test unless a band with `text` is drawn across the client area, its text whole and
  // clear of every visible control.
  void expectBandReads(const QString& text) const;
  // The window as the screen shows it now, without painting anything.
  QImage screenGrab(const QWidget* widget) const;
  int readsOf(std::uint8_t address, std::uint8_t reg) const;
  // "id class left top right bottom" per control, in client pixels.
  std::string layout();

  PausingClock& clock;
  host::MemoryTraceSink trace;
  TempDir folder;
  host::DeviceRoot root{folder.path()};
  ScriptedBus bus;

 private:
  drivers::I2cDriver driver_{bus};
  app::WiredLogic run_;

 public:
  host::DialogManager& dialogs = run_.dialogs();

 private:
  void poll();
  bool onScreen();

  QTimer poll_;
  QElapsedTimer running_;
  bool exposedBefore_ = false;
};

}  // namespace test
