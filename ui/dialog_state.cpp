/*
 * Defines the window handle and timer id the dialog code shares.
 */
#include "ui/update_dialog.h"

HWND g_hDlg = nullptr;
UINT_PTR g_timerId = 0;
