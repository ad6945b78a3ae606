#include "gauge/gauge.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace {

void RefuseToStart(LPCWSTR text) {
  g_dfiRun.firstError = text;
  MessageBoxW(nullptr, text, u"Error", MB_OK);
}

}  // namespace

void OnDownloadCommand() {
  g_dfiRun = DfiRunRecord{};
  int current = 0;
  g_dfiRun.currentRead = MeasureChargingCurrent(&current);
  g_dfiRun.current = current;
  if (!g_dfiRun.currentRead) {
    // A reading the gauge never gave proves nothing about the current. A gauge left in ROM mode
    // measures nothing at all, so there the run goes on to finish or report what was interrupted.
    if (!GaugeAnswersInRomMode()) {
      RefuseToStart(CURRENT_NOT_READ_TEXT);
      return;
    }
  } else if (!CurrentAllowsDownload(current)) {
    RefuseToStart(CURRENT_TOO_HIGH_TEXT);
    return;
  }
  if (g_timerId != 0 && !KillTimer(g_hDlg, READOUT_TIMER_ID)) {
    MessageBoxW(nullptr, u"KillTimer error", u"Error", MB_OK);
  }
  DownloadDFI();
  CheckDFIResult();
}

DfiRunRecord TakeDownloadRecord() {
  const DfiRunRecord record = g_dfiRun;
  g_dfiRun = DfiRunRecord{};
  return record;
}
