/*
 * Handles the dialog's messages: set-up sizes it to the full screen and starts a timer, each tick
 * refreshes the current readout, and commands close the dialog or start the download. The handle
 * is stored before dispatch because the readout reaches its control through g_hDlg.
 */
#include "ui/update_dialog.h"

#include "gauge/gauge.h"
#include "ui/resource.h"
#include "update/journal.h"

namespace {

constexpr std::size_t READOUT_TEXT_LENGTH = 6;

void InitDialog(HWND dialog) {
  SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN};
  SHInitDialog(&info);
  g_timerId = SetTimer(dialog, READOUT_TIMER_ID, READOUT_PERIOD_MS, nullptr);
}

void OnCommand(HWND dialog, WORD id) {
  switch (id) {
    case IDOK:
      EndDialog(dialog, IDOK);
      break;
    case IDC_DOWNLOAD_DFI:
      OnDownloadCommand();
      break;
    default:
      break;
  }
}

}  // namespace

void RefreshCurrentReadout() {
  HWND readout = GetDlgItem(g_hDlg, IDC_CURRENT_VALUE);
  int current = 0;
  // An answer at the normal address shows the gauge out of ROM mode: a record of the run goes.
  if (MeasureChargingCurrent(&current)) GaugeShownOutOfRomMode();
  WCHAR text[READOUT_TEXT_LENGTH] = u"   ";
  // A negative current leaves the readout blank; 7 is shown as 007.
  if (current >= 0) FormatBoundedW(text, READOUT_TEXT_LENGTH, u"%0003d", current);
  SetWindowTextW(readout, text);
}

INT_PTR UpdateDlgProc(HWND dialog, UINT message, WPARAM first, LPARAM) {
  g_hDlg = dialog;
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      break;
    case WM_TIMER:
      RefreshCurrentReadout();
      break;
    case WM_COMMAND:
      OnCommand(dialog, LOWORD(first));
      break;
    case WM_USER_CLICKED_OK:
      MessageBoxW(nullptr, u"User Clicked OK.", u"Notification Callback", MB_OK);
      break;
    default:
      break;
  }
  // Zero tells the dialog manager to go on with its default processing.
  return 0;
}
