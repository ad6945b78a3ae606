#pragma once

#include "gauge/gauge.h"
#include "platform/platform.h"
#include "update/update.h"

// A record in this folder stands for one battery that a run of this device folder may have left
// in ROM mode: written under a temporary name before the key, put in place just before the
// ROM-mode subcommand is sent, removed only once the gauge itself shows the battery out of ROM
// mode.
constexpr LPCWSTR DFI_JOURNAL_FOLDER = u"\\DFI\\Interrupted";

// "\DFI\Interrupted\" and any name the folder can hold, whole.
constexpr int JOURNAL_FOLDER_CHARS = 17;
constexpr int JOURNAL_NAME_SIZE = JOURNAL_FOLDER_CHARS + MAX_PATH;

// A run starts with no record of its own; temporary records of runs killed before their
// ROM-mode subcommand stand for no battery and are removed.
void StartJournal();

// Writes this run's record under its temporary name and flushes it: 1 when it could be made. It
// names the firmware version the battery answered and the image it is given, with its SHA-256.
int WriteJournalRecord(DWORD version, LPCWSTR imagePath, const BYTE* digest);

// Puts this run's temporary record in place and flushes the folder, before anything that may put
// the gauge in ROM mode is sent: 1 when the record is in place and durable, 0 when it is not (and
// then no temporary record is left either).
int PlaceJournalRecord();

// This run finishes the battery the record at `recordPath` stands for: it is the run's record now.
void AdoptJournalRecord(LPCWSTR recordPath);

// Whether this run's record is in place: the gauge may be in ROM mode and has not shown otherwise.
bool JournalRecordStands();
// The device path of this run's record.
LPCWSTR JournalRecordPath();

// The battery this run's record stands for is not shown out of ROM mode, or is not the one it
// stands for: the record stays as it is, for a later run, and this run no longer removes it. A
// temporary record, whose subcommand was never sent, stands for no battery and goes.
void LeaveJournalRecord();

// Whether the journal holds whole records and every one names a version other than `version`.
bool JournalNamesOnlyOtherFirmware(DWORD version, DWORD* named);

// The oldest whole record of `version` into `path` (JOURNAL_NAME_SIZE characters); false for none.
bool FindOldestRecordOf(DWORD version, WCHAR* path);

// A battery in ROM mode that the operator named has been shown to run `version`: the oldest whole
// record of that version goes, as a resume removes the one it adopts (records of one version
// stand for interchangeable batteries). A record that cannot be removed is said in g_dfiRun.
void TakeOldestRecordOf(DWORD version);

// The gauge has shown its battery out of ROM mode (its exit acknowledged at 0x16, or an answer at
// its normal address after the subcommand): this run's record goes. A record that cannot be
// removed is said in g_dfiRun.
void GaugeShownOutOfRomMode();

constexpr int JOURNAL_IMAGE_CHARS = 64;

// Why an entry of the folder counts as a battery that may be in ROM mode.
enum JournalEntryKind {
  JOURNAL_RECORD,            // a whole record of a firmware version the tool has an image for
  JOURNAL_UNKNOWN_FIRMWARE,  // a whole record of a version the tool has no image for
  JOURNAL_NOT_WHOLE,         // torn, failing its checksum, or of a format the tool does not read
  JOURNAL_NOT_A_FILE,        // a folder, a link, a FIFO, a socket or a device
  JOURNAL_NAME_NOT_WHOLE,    // a name too long for the tool to hold whole
  JOURNAL_STALE,             // a record its run could not remove once the battery left ROM mode
};

// An entry of the folder: where it is, what it is, and for a whole record the version the battery
// answered and the image it was given.
struct JournalEntry {
  WCHAR path[JOURNAL_NAME_SIZE];
  JournalEntryKind kind;
  DWORD version;
  WCHAR image[JOURNAL_IMAGE_CHARS];
};

// Whether the entry names a firmware version the tool can program.
inline bool NamesKnownFirmware(const JournalEntry* entry) { return entry->kind == JOURNAL_RECORD; }

// Calls `visit` with every entry of the folder but temporary records, in name order (oldest first);
// a stale record is visited, but stands for no battery.
void VisitJournalEntries(void (*visit)(const JournalEntry* entry, void* context), void* context);

// The entries of the folder, as a battery found in ROM mode is judged by them: how many, how many
// name no known firmware version, whether the others all name one version, and the oldest of them.
struct PendingRecords {
  int count;
  int unknown;
  bool agree;
  JournalEntry oldest;
};
void FindPendingRecords(PendingRecords* pending);

// A battery in ROM mode can be resumed from the journal only when every entry names one firmware
// version: then it is the oldest record's.
inline bool OneFirmwareMeant(const PendingRecords* pending) {
  return pending->count > 0 && pending->unknown == 0 && pending->agree;
}

// The firmware version the journal's entries let a battery found in ROM mode be finished as: the
// oldest record's. 0 when they do not, `refusal` then the box that says why.
inline DWORD JournalResumeVersion(const PendingRecords* pending, DfiRefusal* refusal) {
  *refusal = DFI_NO_REFUSAL;
  if (pending->count == 0) {
    *refusal = {DFI_NOTHING_TO_RESUME_TEXT, DFI_STOP_NOTHING_TO_RESUME};
    return 0;
  }
  if (!OneFirmwareMeant(pending)) {
    *refusal = {DFI_RESUME_UNKNOWN_TEXT, DFI_STOP_RESUME_UNKNOWN};
    return 0;
  }
  return pending->oldest.version;
}
