#include "app/check/pending_records.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/host/posix_io.h"
#include "platform/host/text.h"
#include "update/journal.h"

namespace app {

namespace {

// The age comes from the file's modification time, not from its name. It is null when the path
// cannot be located or its facts cannot be read. A symbolic link is not followed, so its own time
// counts and not its target's.
std::optional<std::chrono::seconds> ageOf(host::DeviceRoot& root, const std::u16string& path) {
  const auto place = root.locate(path);
  struct ::stat facts {};
  if (!place || ::fstatat(place->folder.fd(), place->name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  const auto made = std::chrono::system_clock::from_time_t(facts.st_mtim.tv_sec);
  // A modification time ahead of the system clock, as after the clock was set back, would give a
  // negative age; it is shown as 0.
  return std::max(std::chrono::seconds(0),
                  std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - made));
}

}  // namespace

std::vector<PendingRecord> listPendingRecords(host::DeviceRoot& root) {
  std::vector<JournalRecord> found;
  VisitJournalRecords(
      [](const JournalRecord* record, void* context) {
        static_cast<std::vector<JournalRecord>*>(context)->push_back(*record);
      },
      &found);
  std::vector<PendingRecord> records;
  for (const JournalRecord& record : found) {
    const std::u16string path(record.path);
    records.push_back(
        {host::toUtf8(path), record.version, host::toUtf8(std::u16string(record.image)), ageOf(root, path)});
  }
  // Names begin with the time they were made.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return records;
}

// Shows at most two units and cuts off the rest: 3599 s is "59 min", 11520 s is 3 h and 720 s
// over, so "3 h 12 min", and 90000 s is "1 d 1 h".
std::string ageText(std::chrono::seconds age) {
  const auto count = age.count();
  if (count < 60) return std::to_string(count) + " s";
  if (count < 3600) return std::to_string(count / 60) + " min";
  if (count < 86400) return std::to_string(count / 3600) + " h " + std::to_string(count % 3600 / 60) + " min";
  return std::to_string(count / 86400) + " d " + std::to_string(count % 86400 / 3600) + " h";
}

nlohmann::ordered_json pendingRecordsJson(const std::vector<PendingRecord>& records) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& record : records) {
    list.push_back({{"path", record.path},
                    {"firmware", host::hexWord(record.firmware)},
                    {"image", record.image},
                    {"age_seconds", record.age ? nlohmann::ordered_json(record.age->count()) : nullptr}});
  }
  return list;
}

void printPendingRecords(const std::vector<PendingRecord>& records, std::ostream& out) {
  for (const auto& record : records) {
    out << "pending record: " << host::printable(record.path) << ", firmware "
        << host::hexWord(record.firmware) << ", image " << host::printable(record.image) << ", made "
        << (record.age ? ageText(*record.age) + " ago" : std::string("at an unknown time")) << '\n';
  }
}

}  // namespace app
