#include "gauge/gauge.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace {

void RefuseToStart(DfiRefusal refusal) {
  g_dfiRun.firstError = refusal.text;
  g_dfiRun.stop = refusal.stop;
  MessageBoxW(nullptr, refusal.text, u"Error", MB_OK);
}

}  // namespace

void OnDownloadCommand() {
  g_dfiRun = DfiRunRecord{};
  int current = 0;
  g_dfiRun.currentRead = MeasureChargingCurrent(&current);
  g_dfiRun.current = current;
  // The ROM status is asked only of a gauge that gave no reading.
  const bool inRomMode = !g_dfiRun.currentRead && GaugeAnswersInRomMode();
  if (const DfiRefusal refusal = GateRefusal(g_dfiRun.currentRead, current, inRomMode);
      refusal.text != nullptr) {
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
