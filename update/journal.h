#pragma once

#include "gauge/gauge.h"
#include "platform/platform.h"

// A record in this folder stands for one battery that a run of this device folder left in ROM
// mode: written under a temporary name before the key, put in place once the gauge took the
// ROM-mode subcommand, removed once it acknowledged the ROM-mode exit.
constexpr LPCWSTR DFI_JOURNAL_FOLDER = u"\\DFI\\Interrupted";

constexpr int JOURNAL_NAME_SIZE = 96;

// A run starts with no record of its own; temporary records of runs killed before their gauge
// took ROM mode stand for no battery and are removed.
void StartJournal();

// Writes this run's record under its temporary name and flushes it: 1 when it could be made.
int WriteJournalRecord(DWORD version, LPCWSTR imagePath, const BYTE* image);

// The gauge is in ROM mode: puts this run's temporary record in place and flushes the folder. 1
// when the run's record is in place (or it has none), 0 when the temporary one could not be.
int PlaceJournalRecord();

// This run finishes the battery the record at `recordPath` stands for.
void AdoptJournalRecord(LPCWSTR recordPath);

// The gauge has left ROM mode: this run's record goes, in place or not.
void RemoveJournalRecord();

// The whole records in the folder: how many, whether they all hold the same bytes (those bytes in
// `image`), and the oldest one's device path. A torn record counts as none.
struct PendingRecords {
  int count;
  bool agree;
  BYTE image[DATA_FLASH_SIZE];
  WCHAR oldest[JOURNAL_NAME_SIZE];
};
void FindPendingRecords(PendingRecords* pending);
