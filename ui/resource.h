#pragma once

#include "platform/platform.h"

// Dialog template and its controls.
constexpr WORD IDD_BATTERY_DFI_UPDATE = 104;
constexpr int IDC_DOWNLOAD_DFI = 1000;
constexpr int IDC_PROGRESS = 1001;
constexpr int IDC_CURRENT_LABEL = 1002;
constexpr int IDC_CURRENT_VALUE = 1003;
constexpr int IDC_STATIC = -1;

// Icon groups the module carries.
constexpr WORD IDI_BATTERY_DFI_UPDATE = 101;
constexpr WORD IDI_BATTERY_DFI_UPDATE_SMALL = 105;

// Sent to the dialog from outside.
constexpr UINT WM_USER_CLICKED_OK = 12500;
