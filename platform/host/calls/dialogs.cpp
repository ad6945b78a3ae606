// The dialog manager's platform calls: resources, the modal dialog, controls and timers.
#include <algorithm>

#include "platform/host/dialog_manager.h"
#include "platform/host/module.h"
#include "platform/host/services.h"
#include "platform/host/text.h"
#include "platform/linux/termination.h"
#include "platform/platform.h"

namespace {

host::DialogManager& manager() { return host::services().dialogs; }

host::Dialog* dialogOf(HWND window) {
  host::Dialog* dialog = manager().active();
  return dialog != nullptr && dialog->hwnd() == window ? dialog : nullptr;
}

host::Control* controlOf(HWND window) {
  host::Dialog* dialog = manager().active();
  return dialog != nullptr ? dialog->control(window) : nullptr;
}

bool isProgressBar(const host::Control& control) {
  return host::foldCase(control.className) == u"msctls_progress32";
}

void changed(host::Control& control) { manager().renderer().changed(*manager().active(), control); }

bool isOrdinal(LPCWSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

}  // namespace

HRSRC FindResourceW(HINSTANCE module, LPCWSTR name, LPCWSTR type) {
  host::Module* owner = host::Module::from(module);
  if (owner == nullptr || !isOrdinal(name) || !isOrdinal(type)) return nullptr;
  const auto* resource = owner->find(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(type)),
                                     static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
  return reinterpret_cast<HRSRC>(const_cast<host::Module::Resource*>(resource));
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
  if (resource == nullptr) return nullptr;
  return reinterpret_cast<const host::Module::Resource*>(resource)->bytes.data();
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE module, const DLGTEMPLATE* dialogTemplate, HWND, DLGPROC procedure,
                                LPARAM parameter) {
  host::Module* owner = host::Module::from(module);
  const auto* resource = owner != nullptr ? owner->containing(dialogTemplate) : nullptr;
  if (resource == nullptr) return -1;
  const auto parsed = host::parseDialogTemplate(resource->bytes);
  if (!parsed) return -1;
  return manager().runModal(*parsed, procedure, parameter);
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
  if (info == nullptr) return FALSE;
  host::Dialog* dialog = dialogOf(info->hDlg);
  if (dialog == nullptr) return FALSE;
  if ((info->dwMask & SHIDIM_FLAGS) != 0) dialog->setShellFlags(info->dwFlags);
  manager().renderer().shellInitialised(*dialog);
  return TRUE;
}

BOOL SHInitExtraControls() {
  if (host::services().faults.extraControls) return FALSE;
  manager().registerClass(u"SIPPREF");
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  host::Dialog* owner = dialogOf(dialog);
  host::Control* control = owner != nullptr ? owner->control(id) : nullptr;
  return control != nullptr ? control->hwnd : nullptr;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  host::Control* control = controlOf(window);
  if (control == nullptr) return FALSE;
  const BOOL wasDisabled = control->enabled ? FALSE : TRUE;
  control->enabled = enable != FALSE;
  host::record([&](host::EventLog& log) { log.enabled(control->id, enable != FALSE); });
  changed(*control);
  return wasDisabled;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (host::Dialog* dialog = dialogOf(window)) return dialog->send(message, first, second);
  host::Control* control = controlOf(window);
  if (control == nullptr || !isProgressBar(*control)) return 0;
  if (message == PBM_SETRANGE32) {
    const LRESULT previous = (control->rangeLow & 0xFFFF) | ((control->rangeHigh & 0xFFFF) << 16);
    control->rangeLow = static_cast<int>(first);
    control->rangeHigh = static_cast<int>(second);
    host::record(
        [&](host::EventLog& log) { log.progressRange(control->id, control->rangeLow, control->rangeHigh); });
    control->position =
        std::clamp(control->position, control->rangeLow, std::max(control->rangeLow, control->rangeHigh));
    changed(*control);
    return previous;
  }
  if (message == PBM_SETPOS) {
    const LRESULT previous = control->position;
    host::record([&](host::EventLog& log) { log.progressPosition(control->id, static_cast<int>(first)); });
    control->position = std::clamp(static_cast<int>(first), control->rangeLow,
                                   std::max(control->rangeLow, control->rangeHigh));
    changed(*control);
    return previous;
  }
  return 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  host::Control* control = controlOf(window);
  if (control == nullptr) return FALSE;
  control->text = text != nullptr ? text : u"";
  host::record([&](host::EventLog& log) { log.textSet(control->id, control->text); });
  changed(*control);
  return TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC) {
  host::Dialog* dialog = dialogOf(window);
  UINT_PTR started = 0;
  if (dialog != nullptr && !host::services().faults.timerStarts) {
    started = dialog->startTimer(id, milliseconds);
    manager().renderer().timersChanged(*dialog);
  }
  host::record([&](host::EventLog& log) { log.timerStarted(id, milliseconds, started); });
  return started;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  host::Dialog* dialog = dialogOf(window);
  bool stopped = false;
  if (dialog != nullptr && !host::services().faults.timerStops) {
    stopped = dialog->stopTimer(id);
    manager().renderer().timersChanged(*dialog);
  }
  host::record([&](host::EventLog& log) { log.timerStopped(id, stopped); });
  return stopped ? TRUE : FALSE;
}

// Only a quit is ever queued: a termination signal held through the update's ROM mode.
BOOL PeekMessageW(MSG* message, HWND, UINT first, UINT last, UINT) {
  const bool wanted = first == 0 && last == 0 ? true : first <= WM_QUIT && WM_QUIT <= last;
  if (!wanted || host::heldSignal() == 0 || host::terminationHeld()) return FALSE;
  if (message != nullptr)
    *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(128 + host::heldSignal()), 0, 0};
  return TRUE;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  host::Dialog* owner = dialogOf(dialog);
  if (owner == nullptr) return FALSE;
  owner->end(result);
  host::record([&](host::EventLog& log) { log.dialogEnded(result); });
  return TRUE;
}
