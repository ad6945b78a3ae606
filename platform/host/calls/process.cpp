// The process, the system time and the power policy.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "platform/host/dialog_manager.h"
#include "platform/host/services.h"
#include "platform/linux/shutdown_inhibitor.h"
#include "platform/linux/termination.h"
#include "platform/platform.h"

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void GetSystemTime(SYSTEMTIME* time) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  *time = SYSTEMTIME{static_cast<WORD>(utc.tm_year + 1900), static_cast<WORD>(utc.tm_mon + 1),
                     static_cast<WORD>(utc.tm_wday),        static_cast<WORD>(utc.tm_mday),
                     static_cast<WORD>(utc.tm_hour),        static_cast<WORD>(utc.tm_min),
                     static_cast<WORD>(utc.tm_sec),         static_cast<WORD>(milliseconds)};
}

namespace {

std::optional<host::ShutdownInhibitor> g_inhibitor;

void blockShutdown(bool block) {
  if (!block) {
    if (g_inhibitor) host::note("Shutdown and sleep no longer blocked");
    g_inhibitor.reset();
    return;
  }
  auto taken = host::ShutdownInhibitor::take();
  if (!taken) {
    g_inhibitor.reset();
    host::note("Shutdown and sleep not blocked: " + taken.error().line);
    return;
  }
  g_inhibitor = std::move(*taken);
  host::note("Shutdown and sleep blocked during the update");
}

}  // namespace

// Unattended mode spans the update's ROM mode: termination signals are held and shutdown and sleep
// blocked meanwhile. A signal held until its end ends the dialog, as a quit message would.
DWORD PowerPolicyNotify(DWORD message, DWORD data) {
  if (message != PPN_UNATTENDEDMODE) return 0;
  host::holdTermination(data != FALSE);
  blockShutdown(data != FALSE);
  if (data == FALSE && host::heldSignal() != 0) {
    if (host::Dialog* dialog = host::services().dialogs.active()) dialog->end(0);
  }
  return 0;
}
