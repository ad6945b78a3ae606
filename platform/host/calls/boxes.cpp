// Message boxes and pauses: a pause counts the host's own work since the last step inside it.
#include <algorithm>

#include "platform/host/dialog_manager.h"
#include "platform/host/services.h"
#include "platform/host/text.h"
#include "platform/linux/termination.h"
#include "platform/platform.h"

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
  host::MessageBoxRequest box{text != nullptr ? std::u16string(text) : std::u16string(), std::nullopt};
  if (caption != nullptr) box.caption = std::u16string(caption);
  host::record([&](host::EventLog& log) { log.boxShown(box); });
  // Once a termination signal is held, no absent operator may keep the update in ROM mode.
  if (host::terminationPending()) {
    host::services().trace.write("box answered OK at once, a signal is held: [" +
                                 host::toUtf8(box.shownCaption()) + "] " + host::toUtf8(box.text) + "\n");
    return IDOK;
  }
  host::services().presenter.show(box);
  host::pacing().stepEnded(host::services().clock.now());
  return IDOK;
}

void Sleep(DWORD milliseconds) {
  host::Services& services = host::services();
  const host::Milliseconds asked(milliseconds);
  host::record([&](host::EventLog& log) { log.paused(asked); });
  // On the virtual clock the host's work takes no time: every pause is as asked.
  const host::Milliseconds left =
      services.clock.isVirtual() ? asked : host::pacing().remaining(asked, services.clock.now());
  const host::Milliseconds due = services.clock.now() + left;
  services.dialogs.renderer().pause(services.clock, left);
  // The pause is over when it was due: a late end is counted inside a pause that follows before
  // the next request.
  host::pacing().stepEnded(std::min(due, services.clock.now()));
}
