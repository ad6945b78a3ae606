#include "gauge/gauge.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace {

constexpr DWORD DOWNLOAD_CURRENT_LIMIT_MA = 60;

}  // namespace

void OnDownloadCommand() {
  const int current = ReadChargingCurrent();
  // Compared unsigned, so a discharging (negative) reading is refused too: only 0 to 59 mA pass.
  if (static_cast<DWORD>(current) >= DOWNLOAD_CURRENT_LIMIT_MA) {
    MessageBoxW(nullptr, u"Charging current > 60 mA or  at discharge state", u"Error", MB_OK);
    return;
  }
  if (g_timerId != 0 && !KillTimer(g_hDlg, READOUT_TIMER_ID)) {
    MessageBoxW(nullptr, u"KillTimer error", u"Error", MB_OK);
  }
  DownloadDFI();
  CheckDFIResult();
}
