#include "bus/i2c.h"
#include "gauge/gauge.h"
#include "update/journal.h"
#include "update/update.h"

namespace {

constexpr DWORD BEFORE_CHECK_MS = 1000;
constexpr DWORD AFTER_FIRST_ENABLE_MS = 200;
constexpr DWORD IT_START_WAIT_MS = 1000;

// The verdict is kept before it is shown, so that it stands however the box is answered.
void Conclude(DfiOutcome outcome, LPCWSTR text) {
  g_dfiRun.outcome = outcome;
  MessageBoxW(nullptr, text, u"INFO", MB_OK);
}

// A gauge that acknowledges a request at its normal address has left ROM mode, even when its
// exit was not acknowledged: the run's record no longer stands for a battery in ROM mode.
void ControlWrite(WORD subcommand) {
  if (I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, subcommand, 2) == 1) GaugeShownOutOfRomMode();
}

// Asks for the control status; a failed read leaves the cleared answer, which reads as not running.
bool ImpedanceTrackRunning() {
  DWORD answer = 0;
  BYTE status = 0;
  ControlWrite(SUBCMD_CONTROL_STATUS);
  I2C_Read(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, 2, &answer, &status, 0);
  return (answer & CONTROL_STATUS_IT_RUNNING) != 0;
}

}  // namespace

void CheckDFIResult() {
  // A signal held through ROM mode ends the run once the gauge is out of it; the next run simply
  // updates again.
  MSG quit;
  if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return;
  Sleep(BEFORE_CHECK_MS);
  if (!g_okMarkerMade || !MarkerExists(DFI_MARKER_OK)) {
    g_dfiRun.outcome = DFI_OUTCOME_NOT_PROGRAMMED;
    MessageBoxW(nullptr, DFI_NOT_PROGRAMMED_TEXT, nullptr, MB_OK);
    return;
  }

  ControlWrite(SUBCMD_IT_ENABLE);
  Sleep(AFTER_FIRST_ENABLE_MS);
  Sleep(IT_START_WAIT_MS);
  if (ImpedanceTrackRunning()) {
    Conclude(DFI_OUTCOME_SUCCESS, DFI_SUCCESS_TEXT);
    return;
  }

  ControlWrite(SUBCMD_IT_ENABLE);
  Sleep(IT_START_WAIT_MS);
  if (ImpedanceTrackRunning()) {
    Conclude(DFI_OUTCOME_SUCCESS_SECOND_ENABLE, DFI_SUCCESS_SECOND_ENABLE_TEXT);
  } else {
    Conclude(DFI_OUTCOME_IT_ENABLE_FAIL, IT_ENABLE_FAIL_TEXT);
  }
}
