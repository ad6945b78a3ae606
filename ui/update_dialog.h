#pragma once

#include "platform/platform.h"
#include "update/update.h"

// The dialog's window handle, stored on every message; the programming run drives the dialog's
// button and progress bar through it.
extern HWND g_hDlg;
// The readout timer as started at dialog set-up; 0 when starting it failed.
extern UINT_PTR g_timerId;

// "Download DFI" starts only below this charging current, in mA.
constexpr DWORD DOWNLOAD_CURRENT_LIMIT_MA = 60;

// Compared unsigned, so a discharging (negative) reading is refused too: only 0 to 59 mA pass.
constexpr bool CurrentAllowsDownload(int current) {
  return static_cast<DWORD>(current) < DOWNLOAD_CURRENT_LIMIT_MA;
}

// What the gate says when it refuses to start.
constexpr LPCWSTR CURRENT_NOT_READ_TEXT = u"Can't read charging current";
constexpr LPCWSTR CURRENT_TOO_HIGH_TEXT = u"Charging current > 60 mA or  at discharge state";

// The gate's word on a reading of the charging current: no refusal when Download DFI may go on,
// else the box that refuses it. A reading the gauge never gave proves nothing about the current; but a gauge
// left in ROM mode measures nothing at all, so there the run goes on to finish or report what was
// interrupted.
constexpr DfiRefusal GateRefusal(bool currentRead, int current, bool answersInRomMode) {
  if (!currentRead)
    return answersInRomMode ? DFI_NO_REFUSAL : DfiRefusal{CURRENT_NOT_READ_TEXT, DFI_STOP_CURRENT_NOT_READ};
  return CurrentAllowsDownload(current) ? DFI_NO_REFUSAL
                                        : DfiRefusal{CURRENT_TOO_HIGH_TEXT, DFI_STOP_CURRENT_TOO_HIGH};
}

constexpr UINT_PTR READOUT_TIMER_ID = 1;
constexpr UINT READOUT_PERIOD_MS = 3000;

INT_PTR UpdateDlgProc(HWND dialog, UINT message, WPARAM first, LPARAM second);

// Shows the gauge's current in the readout.
void RefreshCurrentReadout();
// "Download DFI": gates on the charging current, then programs and confirms.
void OnDownloadCommand();
// The record of the Download DFI command just handled, handed over once: the record starts empty
// again, so a command that enclosed this one never takes it for its own.
DfiRunRecord TakeDownloadRecord();
