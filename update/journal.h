#pragma once

#include "gauge/gauge.h"
#include "platform/platform.h"
#include "update/update.h"

// A record in this folder stands for one battery that a run of this device folder left in ROM
// mode: written under a temporary name before the key, put in place once the gauge took the
// ROM-mode subcommand, removed once it acknowledged the ROM-mode exit.
constexpr LPCWSTR DFI_JOURNAL_FOLDER = u"\\DFI\\Interrupted";

constexpr int JOURNAL_NAME_SIZE = 96;

// A run starts with no record of its own; temporary records of runs killed before their gauge
// took ROM mode stand for no battery and are removed.
void StartJournal();

// Writes this run's record under its temporary name and flushes it: 1 when it could be made. It
// names the firmware version the battery answered and the image it is given, with its SHA-256.
int WriteJournalRecord(DWORD version, LPCWSTR imagePath, const BYTE* digest);

// The gauge is in ROM mode: puts this run's temporary record in place and flushes the folder. 1
// when the run's record is in place and durable (or it has none), 0 when it could not be put in
// place or the folder not flushed.
int PlaceJournalRecord();

// This run finishes the battery the record at `recordPath` stands for; returns the run's copy of
// the path.
LPCWSTR AdoptJournalRecord(LPCWSTR recordPath);

// The gauge has left ROM mode: this run's record goes, in place or not.
void RemoveJournalRecord();

constexpr int JOURNAL_IMAGE_CHARS = 64;

// A whole record: where it is, the version the battery answered, the image it was given.
struct JournalRecord {
  WCHAR path[JOURNAL_NAME_SIZE];
  DWORD version;
  WCHAR image[JOURNAL_IMAGE_CHARS];
};

// Calls `visit` with each whole record in the folder, in no order; a torn record is none.
void VisitJournalRecords(void (*visit)(const JournalRecord* record, void* context), void* context);

// The whole records in the folder: how many, whether they all stand for the same firmware version,
// and the oldest of them.
struct PendingRecords {
  int count;
  bool agree;
  JournalRecord oldest;
};
void FindPendingRecords(PendingRecords* pending);
