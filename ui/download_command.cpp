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
  // The ROM status is asked only of a gauge that gave no reading.
  const bool inRomMode = !g_dfiRun.currentRead && GaugeAnswersInRomMode();
  if (LPCWSTR refusal = GateRefusal(g_dfiRun.currentRead, current, inRomMode)) {
    RefuseToStart(refusal);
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
