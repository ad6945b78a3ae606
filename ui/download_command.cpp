#include "gauge/gauge.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace {

void RefuseToStart(LPCWSTR text) { MessageBoxW(nullptr, text, u"Error", MB_OK); }

}  // namespace

void OnDownloadCommand() {
  int current = 0;
  if (!MeasureChargingCurrent(&current)) {
    // A reading the gauge never gave proves nothing about the current. A gauge left in ROM mode
    // measures nothing at all, so there the run goes on to finish or report what was interrupted.
    if (!GaugeAnswersInRomMode()) {
      RefuseToStart(u"Can't read charging current");
      return;
    }
  } else if (static_cast<DWORD>(current) >= DOWNLOAD_CURRENT_LIMIT_MA) {
    // Compared unsigned, so a discharging (negative) reading is refused too: only 0 to 59 mA pass.
    RefuseToStart(u"Charging current > 60 mA or  at discharge state");
    return;
  }
  if (g_timerId != 0 && !KillTimer(g_hDlg, READOUT_TIMER_ID)) {
    MessageBoxW(nullptr, u"KillTimer error", u"Error", MB_OK);
  }
  DownloadDFI();
  CheckDFIResult();
}
