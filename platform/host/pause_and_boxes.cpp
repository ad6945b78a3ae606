/*
 * Answers the logic's message box and pause calls through the installed services: the presenter
 * shows the box, the dialogs' renderer waits out the pause.
 */
#include "platform/host/dialog_manager.h"
#include "platform/host/services.h"
#include "platform/platform.h"

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
  host::MessageBoxRequest box{text != nullptr ? std::u16string(text) : std::u16string(), std::nullopt};
  // A null caption stays unset and shows the default; an empty one stays empty.
  if (caption != nullptr) box.caption = std::u16string(caption);
  host::services().presenter.show(box);
  return IDOK;
}

void Sleep(DWORD milliseconds) {
  host::Services& services = host::services();
  services.dialogs.renderer().pause(services.clock, host::Milliseconds(milliseconds));
}
