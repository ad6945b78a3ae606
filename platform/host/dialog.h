#pragma once

// A running dialog and what draws it. The Qt module includes this, never the dialog manager: it
// reaches the host through interfaces alone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/dialog_template.h"
#include "platform/platform.h"

namespace host {

struct Control {
  HWND hwnd = nullptr;
  const DialogItem* item = nullptr;  // where it came from in the template
  int id = 0;
  std::u16string className;
  std::u16string text;
  bool enabled = true;
  int rangeLow = 0;
  int rangeHigh = 100;
  int position = 0;
};

class Dialog;

// What a renderer's loop does to the dialog it runs; the dialog manager hands itself over as this
// when it runs a dialog. Every call is virtual, so that a renderer built into a module of its own
// reaches the host's code only through it.
class DialogInput {
 public:
  // A tap on a control of the running dialog (see Dialog::tap).
  virtual bool tap(int id) = 0;
  virtual void fireDueTimers() = 0;
  virtual std::optional<Milliseconds> nextTimerDue() const = 0;
  // Sends a message posted from outside, if any, to the running dialog.
  virtual bool deliverPosted() = 0;

 protected:
  ~DialogInput() = default;
};

// Draws a dialog and runs its modal loop: in memory (headless) or on screen (Qt).
class Renderer {
 public:
  virtual ~Renderer() = default;
  // The dialog and its controls exist; the set-up message has not been sent yet.
  virtual void created(Dialog&) {}
  virtual void shellInitialised(Dialog&) {}
  virtual void changed(Dialog&, const Control&) {}
  virtual void timersChanged(Dialog&) {}
  // The modal loop: returns once the dialog has ended (or nothing can ever happen again).
  virtual void run(Dialog& dialog, DialogInput& input) = 0;
  virtual void destroyed(Dialog&) {}
  // A pause of the logic: the calling thread is the logic's for its whole length.
  virtual void pause(Clock& clock, Milliseconds duration) { clock.pause(duration); }
};

// One running modal dialog: its controls, timers and the procedure that answers its messages.
class Dialog {
 public:
  Dialog(HWND hwnd, const DialogTemplate& dialogTemplate, DLGPROC procedure, Clock& clock);

  HWND hwnd() const { return hwnd_; }
  const DialogTemplate& dialogTemplate() const { return template_; }
  std::vector<Control>& controls() { return controls_; }
  const std::vector<Control>& controls() const { return controls_; }
  Control* control(int id);
  Control* control(HWND hwnd);

  // Delivers a message to the procedure; returns once it has.
  INT_PTR send(UINT message, WPARAM first, LPARAM second);
  // A tap on a control (command `id`); a disabled control takes none. Id 1 is the shell's Done.
  bool tap(int id);
  // Sends a timer message for every timer due by the clock's time, and schedules the next.
  void fireDueTimers();
  std::optional<Milliseconds> nextTimerDue() const;
  bool hasTimer(UINT_PTR id) const { return timers_.contains(id); }

  UINT_PTR startTimer(UINT_PTR id, UINT interval);
  bool stopTimer(UINT_PTR id);

  void end(INT_PTR result);
  bool ended() const { return ended_; }
  INT_PTR result() const { return result_; }
  // How many messages are being handled at the moment (more than one when nested).
  int depth() const { return depth_; }

  DWORD shellFlags() const { return shellFlags_; }
  void setShellFlags(DWORD flags) { shellFlags_ = flags; }

 private:
  struct Timer {
    Milliseconds interval;
    Milliseconds due;
  };

  HWND hwnd_;
  const DialogTemplate& template_;
  DLGPROC procedure_;
  Clock& clock_;
  std::vector<Control> controls_;
  std::map<UINT_PTR, Timer> timers_;
  bool ended_ = false;
  INT_PTR result_ = 0;
  int depth_ = 0;
  DWORD shellFlags_ = 0;
};

}  // namespace host
