#include "app/outcome/pending_records.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/host/text.h"
#include "platform/linux/posix_io.h"
#include "update/journal.h"

namespace app {

namespace {

std::optional<std::chrono::seconds> ageOf(host::DeviceRoot& root, const std::u16string& path) {
  const auto place = root.locate(path);
  struct ::stat facts {};
  if (!place || ::fstatat(place->folder.fd(), place->name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  const auto made = std::chrono::system_clock::from_time_t(facts.st_mtim.tv_sec);
  return std::max(std::chrono::seconds(0),
                  std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - made));
}

std::string whyItCounts(const JournalEntry& entry) {
  switch (entry.kind) {
    case JOURNAL_RECORD:
      return "a whole record";
    case JOURNAL_UNKNOWN_FIRMWARE:
      return "a whole record of firmware " + host::hexWord(entry.version) + ", which has no image";
    case JOURNAL_NOT_WHOLE:
      return "not a whole record (torn, failing its checksum, or of a format this tool does not read)";
    case JOURNAL_NOT_A_FILE:
      return "not a regular file";
    case JOURNAL_NAME_NOT_WHOLE:
      return "a name too long to be read whole";
    case JOURNAL_STALE:
      return "stale: its run could not remove it once the gauge had left ROM mode; it stands for no battery "
             "and can be removed by hand";
  }
  return "unknown";
}

}  // namespace

std::vector<PendingRecord> listPendingRecords(host::DeviceRoot& root) {
  std::vector<JournalEntry> found;
  VisitJournalEntries(
      [](const JournalEntry* entry, void* context) {
        static_cast<std::vector<JournalEntry>*>(context)->push_back(*entry);
      },
      &found);
  std::vector<PendingRecord> records;
  for (const JournalEntry& entry : found) {
    const std::u16string path(entry.path);
    records.push_back({host::toUtf8(path),
                       NamesKnownFirmware(&entry) ? std::optional(entry.version) : std::nullopt,
                       host::toUtf8(std::u16string(entry.image)), whyItCounts(entry), ageOf(root, path),
                       entry.kind == JOURNAL_STALE});
  }
  // Names begin with the time they were made.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return records;
}

std::string ageText(std::chrono::seconds age) {
  const auto count = age.count();
  if (count < 60) return std::to_string(count) + " s";
  if (count < 3600) return std::to_string(count / 60) + " min";
  if (count < 86400) return std::to_string(count / 3600) + " h " + std::to_string(count % 3600 / 60) + " min";
  return std::to_string(count / 86400) + " d " + std::to_string(count % 86400 / 3600) + " h";
}

void printPendingRecords(const std::vector<PendingRecord>& records, std::ostream& out) {
  for (const auto& record : records) {
    out << "pending record: " << host::printable(record.path);
    if (record.firmware)
      out << ", firmware " << host::hexWord(*record.firmware) << ", image " << host::printable(record.image);
    else if (record.stale)
      out << ", " << host::printable(record.counts);
    else
      out << ", firmware unknown: " << host::printable(record.counts);
    out << ", made " << (record.age ? ageText(*record.age) + " ago" : std::string("at an unknown time"))
        << '\n';
  }
}

}  // namespace app
