/*
 * Runs one modal dialog at a time. The manager builds the dialog on its stack, makes it the active
 * one, sends the set-up message and hands control to the renderer's loop. That loop calls back
 * through the manager, which forwards taps, timers and posted messages to the active dialog, whose
 * procedure answers them. The procedure ends the loop by marking the dialog as ended.
 */
#include "platform/host/dialog_manager.h"

#include <algorithm>

#include "platform/host/text.h"

namespace host {

namespace {

constexpr std::uintptr_t kDialogHandle = 0x00010000;
constexpr std::uintptr_t kControlHandleStep = 0x10;
constexpr WORD BN_CLICKED = 0;

}  // namespace

Dialog::Dialog(HWND hwnd, const DialogTemplate& dialogTemplate, DLGPROC procedure, Clock& clock)
    : hwnd_(hwnd), template_(dialogTemplate), procedure_(procedure), clock_(clock) {
  controls_.reserve(dialogTemplate.items.size());
  std::uintptr_t handle = reinterpret_cast<std::uintptr_t>(hwnd);
  for (const auto& item : dialogTemplate.items) {
    // Handles follow from template order: the dialog is 0x10000, its first control 0x10010, the
    // second 0x10020.
    handle += kControlHandleStep;
    Control control;
    control.hwnd = reinterpret_cast<HWND>(handle);
    // Points into the template, which must therefore outlive the dialog.
    control.item = &item;
    // Ids are read as signed, so 0xFFFF in the template is found as -1. When several controls
    // share an id, lookups return the first.
    control.id = static_cast<std::int16_t>(item.id);
    control.className = item.className;
    control.text = item.text;
    controls_.push_back(std::move(control));
  }
}

Control* Dialog::control(int id) {
  const auto it =
      std::find_if(controls_.begin(), controls_.end(), [id](const Control& c) { return c.id == id; });
  return it == controls_.end() ? nullptr : &*it;
}

Control* Dialog::control(HWND hwnd) {
  const auto it =
      std::find_if(controls_.begin(), controls_.end(), [hwnd](const Control& c) { return c.hwnd == hwnd; });
  return it == controls_.end() ? nullptr : &*it;
}

INT_PTR Dialog::send(UINT message, WPARAM first, LPARAM second) {
  ++depth_;
  const INT_PTR result = procedure_(hwnd_, message, first, second);
  --depth_;
  return result;
}

bool Dialog::tap(int id) {
  LPARAM source = 0;
  if (id != IDOK) {
    const Control* target = control(id);
    if (target == nullptr || !target->enabled) return false;
    source = reinterpret_cast<LPARAM>(target->hwnd);
  }
  // The low word carries the id, the high word the notification. Narrowing to WORD first keeps a
  // negative id out of the upper bits: -1 becomes 0xFFFF.
  const auto command = static_cast<WPARAM>(static_cast<WORD>(id)) | (static_cast<WPARAM>(BN_CLICKED) << 16);
  send(WM_COMMAND, command, source);
  return true;
}

void Dialog::fireDueTimers() {
  // Ids are collected before anything is sent, because a handler may start or stop timers and so
  // change the map under the loop.
  std::vector<UINT_PTR> due;
  for (const auto& [id, timer] : timers_) {
    if (timer.due <= clock_.now()) due.push_back(id);
  }
  for (const UINT_PTR id : due) {
    auto it = timers_.find(id);
    // An earlier handler in this round may have stopped this timer.
    if (it == timers_.end()) continue;
    // A late timer fires once, not once for every period it missed.
    it->second.due = clock_.now() + it->second.interval;
    // Sent after rescheduling, so a handler that stops or restarts its own timer has the last
    // word.
    send(WM_TIMER, id, 0);
  }
}

std::optional<Milliseconds> Dialog::nextTimerDue() const {
  std::optional<Milliseconds> next;
  for (const auto& [id, timer] : timers_) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

UINT_PTR Dialog::startTimer(UINT_PTR id, UINT interval) {
  // An interval of 0 becomes 1 ms, so that a rescheduled timer always lies ahead of the clock.
  // Starting an id that already runs replaces its period and due time.
  const Milliseconds period{std::max<UINT>(interval, 1)};
  timers_[id] = Timer{period, clock_.now() + period};
  return id;
}

bool Dialog::stopTimer(UINT_PTR id) { return timers_.erase(id) == 1; }

// Only records the outcome; the message being handled still runs to its end, and the loop stops
// when it next checks.
void Dialog::end(INT_PTR result) {
  ended_ = true;
  result_ = result;
}

DialogManager::DialogManager(Renderer& renderer, Clock& clock) : renderer_(renderer), clock_(clock) {
  for (const auto* name :
       {u"Button", u"Static", u"Edit", u"ListBox", u"ScrollBar", u"ComboBox", u"msctls_progress32"}) {
    registerClass(name);
  }
}

void DialogManager::registerClass(std::u16string name) { classes_.insert(foldCase(name)); }

bool DialogManager::isRegistered(std::u16string_view name) const { return classes_.contains(foldCase(name)); }

INT_PTR DialogManager::runModal(const DialogTemplate& dialogTemplate, DLGPROC procedure, LPARAM parameter) {
  if (active_ != nullptr || procedure == nullptr) return -1;
  // A control of a class nobody registered makes the whole dialog fail to be created.
  for (const auto& item : dialogTemplate.items) {
    if (!isRegistered(item.className)) return -1;
  }
  Dialog dialog(reinterpret_cast<HWND>(kDialogHandle), dialogTemplate, procedure, clock_);
  active_ = &dialog;
  renderer_.created(dialog);
  dialog.send(WM_INITDIALOG, 0, parameter);
  // The procedure may end the dialog while handling the set-up message; the loop is then skipped,
  // but the renderer is still told of the destruction.
  if (!dialog.ended()) renderer_.run(dialog, *this);
  renderer_.destroyed(dialog);
  active_ = nullptr;
  return dialog.result();
}

bool DialogManager::tap(int id) { return active_ != nullptr && active_->tap(id); }

void DialogManager::fireDueTimers() {
  if (active_ != nullptr) active_->fireDueTimers();
}

std::optional<Milliseconds> DialogManager::nextTimerDue() const {
  return active_ != nullptr ? active_->nextTimerDue() : std::nullopt;
}

bool DialogManager::deliverPosted() {
  // Taking and clearing in one atomic step keeps a message posted at the same moment from being
  // wiped unseen. 0 stands for no message.
  const UINT message = posted_.exchange(0);
  if (message == 0 || active_ == nullptr) return false;
  active_->send(message, 0, 0);
  return true;
}

}  // namespace host
