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
  if (I2C_Read(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, 2, &answer, &status, 0) == 1)
    g_dfiRun.confirmationAnswered = TRUE;
  return (answer & CONTROL_STATUS_IT_RUNNING) != 0;
}

// A resumed battery was programmed without its own version answer in this run: once out of ROM
// mode it tells which firmware it runs, with the query a normal run sends first. Its records go
// only on that answer: on the version written, the run's record and, for a battery the operator
// named, the oldest record of that version; on another version, the run's own record goes and an
// adopted one stays, since the battery in hand was not the one it stands for; on no answer,
// both stay.
void ProveFirmware() {
  DWORD answer = 0;
  BYTE status = 0;
  I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, SUBCMD_FW_VERSION, 2);
  g_dfiRun.proofAnswered = I2C_Read(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, 2, &answer, &status, 0);
  g_dfiRun.provenVersion = answer;
  const bool named = g_romModeFirmware != 0;
  if (!g_dfiRun.proofAnswered) {
    LeaveJournalRecord();
  } else if (answer == g_dfiRun.firmwareVersion) {
    GaugeShownOutOfRomMode();
    if (named) TakeOldestRecordOf(answer);
  } else if (named) {
    GaugeShownOutOfRomMode();
  } else {
    LeaveJournalRecord();
  }
}

bool FirmwareProven() { return g_dfiRun.proofAnswered && g_dfiRun.provenVersion == g_dfiRun.firmwareVersion; }

// Never a success: what was written is not the battery's own image, or nothing shows it is.
void ConcludeNotProven() {
  const bool answered = g_dfiRun.proofAnswered != FALSE;
  LPCWSTR text = answered ? DFI_OTHER_FIRMWARE_TEXT : DFI_FIRMWARE_UNANSWERED_TEXT;
  DeleteFileW(DFI_MARKER_OK);
  g_okMarkerMade = false;
  MarkDownloadFailed();
  if (g_dfiRun.firstError == nullptr) {
    g_dfiRun.firstError = text;
    g_dfiRun.stop = answered ? DFI_STOP_OTHER_FIRMWARE : DFI_STOP_FIRMWARE_UNANSWERED;
  }
  g_dfiRun.outcome = answered ? DFI_OUTCOME_OTHER_FIRMWARE : DFI_OUTCOME_FIRMWARE_UNANSWERED;
  MessageBoxW(nullptr, text, u"ERROR", MB_OK);
}

}  // namespace

void CheckDFIResult() {
  // A signal held through ROM mode ends the run once the gauge is out of it; the next run simply
  // updates again. A resume's records then go as the exit's acknowledgement says.
  MSG quit;
  if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
    if (g_dfiRun.resumed && g_dfiRun.romModeLeft) GaugeShownOutOfRomMode();
    return;
  }
  Sleep(BEFORE_CHECK_MS);
  if (g_dfiRun.resumed) ProveFirmware();
  if (!g_okMarkerMade || !MarkerExists(DFI_MARKER_OK)) {
    g_dfiRun.outcome = DFI_OUTCOME_NOT_PROGRAMMED;
    MessageBoxW(nullptr, DFI_NOT_PROGRAMMED_TEXT, nullptr, MB_OK);
    return;
  }
  if (g_dfiRun.resumed && !FirmwareProven()) {
    ConcludeNotProven();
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
