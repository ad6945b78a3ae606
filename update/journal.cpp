#include "update/journal.h"

namespace {

constexpr BYTE RECORD_MAGIC[4] = {'D', 'F', 'I', 'J'};
// Format 2 names the image a battery was given, no longer its bytes: a resume programs the image
// a run would program now. Format 1 records, which held the bytes too, are still read.
constexpr DWORD RECORD_FORMAT = 2;
constexpr DWORD RECORD_FORMAT_WITH_BYTES = 1;
// A format 2 record whose run could not remove it once the gauge had shown its battery out of ROM
// mode: it stands for no battery, and stays only to be seen and removed by hand.
constexpr DWORD RECORD_FORMAT_STALE = 3;
// Magic, format, version answer, image name, the image's SHA-256, then the checksum of them all.
constexpr int OFFSET_FORMAT = 4;
constexpr int OFFSET_VERSION = 8;
constexpr int OFFSET_NAME = 12;
constexpr int OFFSET_DIGEST = OFFSET_NAME + 2 * JOURNAL_IMAGE_CHARS;
constexpr int OFFSET_CHECKSUM = OFFSET_DIGEST + IMAGE_DIGEST_SIZE;
constexpr int RECORD_SIZE = OFFSET_CHECKSUM + 4;
constexpr int RECORD_WITH_BYTES_SIZE = OFFSET_DIGEST + DATA_FLASH_SIZE + 4;

constexpr LPCWSTR ENTRY_PATTERN = u"\\DFI\\Interrupted\\*";
constexpr LPCWSTR TEMPORARY_PATTERN = u"\\DFI\\Interrupted\\*.tmp";

// Records made by this process, so two in the same millisecond still differ.
DWORD g_recordsMade = 0;

void PutDword(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetDword(const BYTE* at) {
  DWORD value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<DWORD>(at[i]) << (8 * i);
  return value;
}

DWORD Crc32(const BYTE* bytes, int count) {
  DWORD crc = 0xFFFFFFFFu;
  for (int i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Appends `text`, then the decimal digits of `value`, at least `width` of them.
int Append(WCHAR* out, int at, LPCWSTR text, DWORD value, int width) {
  while (*text != u'\0' && at < JOURNAL_NAME_SIZE - 1) out[at++] = *text++;
  WCHAR digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && count < 10);
  while (count < width && count < 10) digits[count++] = u'0';
  while (count > 0 && at < JOURNAL_NAME_SIZE - 1) out[at++] = digits[--count];
  out[at] = u'\0';
  return at;
}

// "\DFI\Interrupted\<UTC time to the millisecond>-<process>-<count>", so names sort oldest first.
void RecordBaseName(WCHAR* out) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  int at = Append(out, 0, u"\\DFI\\Interrupted\\", now.wYear, 4);
  at = Append(out, at, u"", now.wMonth, 2);
  at = Append(out, at, u"", now.wDay, 2);
  at = Append(out, at, u"T", now.wHour, 2);
  at = Append(out, at, u"", now.wMinute, 2);
  at = Append(out, at, u"", now.wSecond, 2);
  at = Append(out, at, u"", now.wMilliseconds, 3);
  at = Append(out, at, u"-", GetCurrentProcessId(), 1);
  Append(out, at, u"-", ++g_recordsMade, 1);
}

void WithSuffix(WCHAR* out, LPCWSTR base, LPCWSTR suffix) {
  int at = 0;
  while (*base != u'\0' && at < JOURNAL_NAME_SIZE - 1) out[at++] = *base++;
  while (*suffix != u'\0' && at < JOURNAL_NAME_SIZE - 1) out[at++] = *suffix++;
  out[at] = u'\0';
}

void BuildRecord(BYTE* record, DWORD version, LPCWSTR imagePath, const BYTE* digest) {
  for (int i = 0; i < RECORD_SIZE; ++i) record[i] = 0;
  for (int i = 0; i < 4; ++i) record[i] = RECORD_MAGIC[i];
  PutDword(record + OFFSET_FORMAT, RECORD_FORMAT);
  PutDword(record + OFFSET_VERSION, version);
  for (int i = 0; i < JOURNAL_IMAGE_CHARS - 1 && imagePath[i] != u'\0'; ++i) {
    record[OFFSET_NAME + 2 * i] = static_cast<BYTE>(imagePath[i] & 0xFF);
    record[OFFSET_NAME + 2 * i + 1] = static_cast<BYTE>(imagePath[i] >> 8);
  }
  for (int i = 0; i < IMAGE_DIGEST_SIZE; ++i) record[OFFSET_DIGEST + i] = digest[i];
  PutDword(record + OFFSET_CHECKSUM, Crc32(record, OFFSET_CHECKSUM));
}

// The folder, never a link to one; flushing it makes the names in it durable.
HANDLE OpenJournalFolder() {
  CreateDirectoryW(DFI_JOURNAL_FOLDER, nullptr);
  return CreateFileW(DFI_JOURNAL_FOLDER, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool FlushJournalFolder() {
  HANDLE folder = OpenJournalFolder();
  if (folder == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(folder);
  CloseHandle(folder);
  return flushed;
}

bool WriteDurably(LPCWSTR path, const BYTE* record) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, record, RECORD_SIZE, &written, nullptr) && written == RECORD_SIZE &&
                     FlushFileBuffers(file);
  CloseHandle(file);
  return whole;
}

enum RecordState { RECORD_NONE, RECORD_TEMPORARY, RECORD_PLACED };

// This run's own record.
RecordState g_recordState = RECORD_NONE;
WCHAR g_temporaryPath[JOURNAL_NAME_SIZE];
WCHAR g_recordPath[JOURNAL_NAME_SIZE];

// What the entry at `path` is; a whole record's version and image go into `out`.
JournalEntryKind ReadEntry(LPCWSTR path, const WIN32_FIND_DATAW* found, JournalEntry* out) {
  if ((found->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return JOURNAL_NOT_A_FILE;
  BYTE record[RECORD_WITH_BYTES_SIZE + 1];
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Only a regular file opens: anything else that stands there is no record.
  if (file == INVALID_HANDLE_VALUE) return JOURNAL_NOT_A_FILE;
  DWORD count = 0;
  const BOOL read = ReadFile(file, record, RECORD_WITH_BYTES_SIZE + 1, &count, nullptr);
  CloseHandle(file);
  if (!read || count < OFFSET_NAME) return JOURNAL_NOT_WHOLE;
  for (int i = 0; i < 4; ++i) {
    if (record[i] != RECORD_MAGIC[i]) return JOURNAL_NOT_WHOLE;
  }
  const DWORD format = GetDword(record + OFFSET_FORMAT);
  const int size = format == RECORD_FORMAT || format == RECORD_FORMAT_STALE ? RECORD_SIZE
                   : format == RECORD_FORMAT_WITH_BYTES                     ? RECORD_WITH_BYTES_SIZE
                                                                            : 0;
  if (size == 0 || count != static_cast<DWORD>(size) ||
      GetDword(record + size - 4) != Crc32(record, size - 4))
    return JOURNAL_NOT_WHOLE;
  out->version = GetDword(record + OFFSET_VERSION);
  for (int i = 0; i < JOURNAL_IMAGE_CHARS; ++i) {
    out->image[i] = static_cast<WCHAR>(record[OFFSET_NAME + 2 * i] | record[OFFSET_NAME + 2 * i + 1] << 8);
  }
  out->image[JOURNAL_IMAGE_CHARS - 1] = u'\0';
  if (format == RECORD_FORMAT_STALE) return JOURNAL_STALE;
  return ImageForVersion(out->version) != nullptr ? JOURNAL_RECORD : JOURNAL_UNKNOWN_FIRMWARE;
}

int Length(LPCWSTR text) {
  int length = 0;
  while (text[length] != u'\0') ++length;
  return length;
}

// Whether `name` ends in `suffix`, ignoring case as the device's names do.
bool EndsWith(LPCWSTR name, LPCWSTR suffix) {
  const int nameLength = Length(name);
  const int suffixLength = Length(suffix);
  if (nameLength < suffixLength) return false;
  for (int i = 0; i < suffixLength; ++i) {
    WCHAR a = name[nameLength - suffixLength + i];
    WCHAR b = suffix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<WCHAR>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<WCHAR>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

// Calls `visit` with the device path of each entry of the folder that matches `pattern`.
void VisitJournal(LPCWSTR pattern, void (*visit)(LPCWSTR path, const WIN32_FIND_DATAW* found, void* context),
                  void* context) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    WCHAR path[JOURNAL_NAME_SIZE];
    WithSuffix(path, u"\\DFI\\Interrupted\\", found.cFileName);
    visit(path, &found, context);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool NameBefore(LPCWSTR a, LPCWSTR b) {
  while (*a != u'\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a < *b;
}

// A record in place that could not be removed is rewritten as stale where it can be: no later run
// takes it for a battery.
void MarkStale(LPCWSTR path) {
  BYTE record[RECORD_SIZE + 1];
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD count = 0;
  const BOOL read = ReadFile(file, record, RECORD_SIZE + 1, &count, nullptr);
  CloseHandle(file);
  if (!read || count != RECORD_SIZE || GetDword(record + OFFSET_FORMAT) != RECORD_FORMAT ||
      GetDword(record + OFFSET_CHECKSUM) != Crc32(record, OFFSET_CHECKSUM))
    return;
  PutDword(record + OFFSET_FORMAT, RECORD_FORMAT_STALE);
  PutDword(record + OFFSET_CHECKSUM, Crc32(record, OFFSET_CHECKSUM));
  // Written over in place, from its start: the same size, whole or as it was.
  file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (WriteFile(file, record, RECORD_SIZE, &written, nullptr)) FlushFileBuffers(file);
  CloseHandle(file);
}

// This run's record goes, in place or not: false when it could not be removed.
bool RemoveJournalRecord() {
  if (g_recordState == RECORD_NONE) return true;
  const bool placed = g_recordState == RECORD_PLACED;
  const BOOL removed = DeleteFileW(placed ? g_recordPath : g_temporaryPath);
  g_recordState = RECORD_NONE;
  if (!removed && placed) MarkStale(g_recordPath);
  FlushJournalFolder();
  return removed != FALSE;
}

}  // namespace

void StartJournal() {
  g_recordState = RECORD_NONE;
  VisitJournal(
      TEMPORARY_PATTERN, [](LPCWSTR path, const WIN32_FIND_DATAW*, void*) { DeleteFileW(path); }, nullptr);
}

int WriteJournalRecord(DWORD version, LPCWSTR imagePath, const BYTE* digest) {
  BYTE record[RECORD_SIZE];
  BuildRecord(record, version, imagePath, digest);
  WCHAR base[JOURNAL_NAME_SIZE];
  RecordBaseName(base);
  WithSuffix(g_temporaryPath, base, u".tmp");
  WithSuffix(g_recordPath, base, u".rec");
  // The folder must take the record's name later: it is looked at now, before the key.
  HANDLE folder = OpenJournalFolder();
  if (folder == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(folder);
  if (!WriteDurably(g_temporaryPath, record)) {
    DeleteFileW(g_temporaryPath);
    return 0;
  }
  g_recordState = RECORD_TEMPORARY;
  return 1;
}

int PlaceJournalRecord() {
  if (g_recordState != RECORD_TEMPORARY) return g_recordState == RECORD_PLACED ? 1 : 0;
  if (!MoveFileW(g_temporaryPath, g_recordPath)) {
    g_recordState = RECORD_NONE;
    DeleteFileW(g_temporaryPath);
    return 0;
  }
  g_recordState = RECORD_PLACED;
  if (FlushJournalFolder()) return 1;
  // A name that may not outlive a power cut is no record to rely on: nothing that could put the
  // gauge in ROM mode goes out, so the record stands for no battery.
  RemoveJournalRecord();
  return 0;
}

void AdoptJournalRecord(LPCWSTR recordPath) {
  WithSuffix(g_recordPath, recordPath, u"");
  g_recordState = RECORD_PLACED;
}

bool JournalRecordStands() { return g_recordState == RECORD_PLACED; }

LPCWSTR JournalRecordPath() { return g_recordPath; }

void GaugeShownOutOfRomMode() {
  if (!RemoveJournalRecord()) g_dfiRun.recordNotRemoved = TRUE;
}

void LeaveJournalRecord() {
  if (g_recordState == RECORD_TEMPORARY) DeleteFileW(g_temporaryPath);
  g_recordState = RECORD_NONE;
}

bool JournalNamesOnlyOtherFirmware(DWORD version, DWORD* named) {
  struct Found {
    DWORD version;
    int whole;
    bool matching;
    DWORD other;
  } found = {version, 0, false, 0};
  VisitJournalEntries(
      [](const JournalEntry* entry, void* context) {
        auto* seen = static_cast<Found*>(context);
        if (!NamesKnownFirmware(entry)) return;
        ++seen->whole;
        if (entry->version == seen->version) seen->matching = true;
        seen->other = entry->version;
      },
      &found);
  *named = found.other;
  return found.whole > 0 && !found.matching;
}

bool FindOldestRecordOf(DWORD version, WCHAR* path) {
  struct Oldest {
    DWORD version;
    WCHAR* path;
  } oldest = {version, path};
  path[0] = u'\0';
  VisitJournalEntries(
      [](const JournalEntry* entry, void* context) {
        auto* found = static_cast<Oldest*>(context);
        if (!NamesKnownFirmware(entry) || entry->version != found->version) return;
        if (found->path[0] == u'\0' || NameBefore(entry->path, found->path))
          WithSuffix(found->path, entry->path, u"");
      },
      &oldest);
  return path[0] != u'\0';
}

void TakeOldestRecordOf(DWORD version) {
  WCHAR path[JOURNAL_NAME_SIZE];
  if (!FindOldestRecordOf(version, path)) return;
  AdoptJournalRecord(path);
  GaugeShownOutOfRomMode();
}

void VisitJournalEntries(void (*visit)(const JournalEntry* entry, void* context), void* context) {
  struct Visit {
    void (*visit)(const JournalEntry*, void*);
    void* context;
  } outer = {visit, context};
  VisitJournal(
      ENTRY_PATTERN,
      [](LPCWSTR path, const WIN32_FIND_DATAW* found, void* data) {
        // A temporary record's subcommand was never sent: it stands for no battery.
        if (EndsWith(found->cFileName, u".tmp")) return;
        JournalEntry entry = {};
        WithSuffix(entry.path, path, u"");
        // A name as long as the platform's buffer may have been cut: it cannot be read whole.
        entry.kind = Length(found->cFileName) >= static_cast<int>(MAX_PATH) - 1
                         ? JOURNAL_NAME_NOT_WHOLE
                         : ReadEntry(path, found, &entry);
        const Visit* inner = static_cast<const Visit*>(data);
        inner->visit(&entry, inner->context);
      },
      &outer);
}

void FindPendingRecords(PendingRecords* pending) {
  pending->count = 0;
  pending->unknown = 0;
  pending->agree = true;
  pending->oldest = {};
  VisitJournalEntries(
      [](const JournalEntry* entry, void* context) {
        auto* found = static_cast<PendingRecords*>(context);
        // A stale record's battery was shown out of ROM mode: it stands for none.
        if (entry->kind == JOURNAL_STALE) return;
        ++found->count;
        if (!NamesKnownFirmware(entry)) {
          ++found->unknown;
          return;
        }
        const bool first = found->oldest.path[0] == u'\0';
        if (!first && entry->version != found->oldest.version) found->agree = false;
        if (first || NameBefore(entry->path, found->oldest.path)) found->oldest = *entry;
      },
      pending);
}
