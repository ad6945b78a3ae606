#pragma once

#include "gauge/gauge.h"
#include "platform/platform.h"

// Every run that enters ROM mode first leaves a record of what it programs in this folder, so a
// later run can finish a gauge that was cut off in ROM mode.
constexpr LPCWSTR DFI_JOURNAL_FOLDER = u"\\DFI\\Interrupted";

constexpr int JOURNAL_NAME_SIZE = 96;

// Writes a record of the bytes about to be programmed, durably: a temporary file, flushed, moved
// into place, the folder flushed. Its device path goes to `recordPath`. 1 on success, else 0 and
// nothing is left under a record's name.
int AddJournalRecord(DWORD version, LPCWSTR imagePath, const BYTE* image, WCHAR* recordPath);

// The whole records in the folder: how many, whether they all hold the same bytes (those bytes in
// `image`), and the oldest one's device path. A torn record counts as none.
struct PendingRecords {
  int count;
  bool agree;
  BYTE image[DATA_FLASH_SIZE];
  WCHAR oldest[JOURNAL_NAME_SIZE];
};
void FindPendingRecords(PendingRecords* pending);
