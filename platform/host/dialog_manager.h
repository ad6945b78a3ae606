#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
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

// Sees each message the dialog's procedure handles, just before and just after (nested ones too).
class MessageObserver {
 public:
  virtual ~MessageObserver() = default;
  virtual void handling(UINT message, WPARAM first) = 0;
  virtual void handled(UINT message, WPARAM first) = 0;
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
  virtual void run(Dialog& dialog) = 0;
  virtual void destroyed(Dialog&) {}
  // A pause of the logic: the calling thread is the logic's for its whole length.
  virtual void pause(Clock& clock, Milliseconds duration) { clock.pause(duration); }
};

// One running modal dialog: its controls, timers and the procedure that answers its messages.
class Dialog {
 public:
  Dialog(HWND hwnd, const DialogTemplate& dialogTemplate, DLGPROC procedure, Clock& clock,
         MessageObserver* observer = nullptr);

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
  MessageObserver* observer_;
  std::vector<Control> controls_;
  std::map<UINT_PTR, Timer> timers_;
  bool ended_ = false;
  INT_PTR result_ = 0;
  int depth_ = 0;
  DWORD shellFlags_ = 0;
};

// The host's dialog manager: templates, classes, the running dialog and messages from outside.
class DialogManager {
 public:
  DialogManager(Renderer& renderer, Clock& clock);

  // Classes a template may name; the predefined controls and the progress bar are always there.
  void registerClass(std::u16string name);
  bool isRegistered(std::u16string_view name) const;

  INT_PTR runModal(const DialogTemplate& dialogTemplate, DLGPROC procedure, LPARAM parameter);

  // The observer of every message the dialogs run from here on handle; null for none.
  void observe(MessageObserver* observer) { observer_ = observer; }

  Dialog* active() { return active_; }
  Renderer& renderer() { return renderer_; }
  Clock& clock() { return clock_; }

  // Messages that reach the dialog from outside (a signal handler may call this).
  void post(UINT message) { posted_.store(message); }
  // Sends a posted message, if any, to the running dialog.
  bool deliverPosted();

  // Test knobs: platform calls that fail.
  bool failTimerStarts = false;
  bool failTimerStops = false;
  bool failExtraControls = false;

 private:
  Renderer& renderer_;
  Clock& clock_;
  std::set<std::u16string, std::less<>> classes_;
  Dialog* active_ = nullptr;
  MessageObserver* observer_ = nullptr;
  std::atomic<UINT> posted_{0};
};

}  // namespace host
