#include "app/outcome/run_document.h"

#include <ctime>
#include <iomanip>
#include <sstream>

#include "platform/host/text.h"
#include "platform/linux/posix_io.h"

namespace app {

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

double seconds(std::chrono::milliseconds span) { return std::chrono::duration<double>(span).count(); }

// Whole, as a program started anywhere else finds it.
std::string whole(const std::filesystem::path& path) {
  std::error_code failed;
  const auto absolute = std::filesystem::absolute(path, failed);
  return (failed ? path : absolute).lexically_normal().string();
}

Json onHost(host::DeviceRoot& root, const std::string& devicePath) {
  if (devicePath.empty()) return nullptr;
  return wholeHostPath(root, host::toUtf16(devicePath));
}

}  // namespace

std::string wholeHostPath(host::DeviceRoot& root, std::u16string_view devicePath) {
  return whole(root.hostPath(devicePath));
}

std::string isoUtc(std::chrono::system_clock::time_point time) {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::ostringstream text;
  text << std::put_time(&utc, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0') << milliseconds
       << 'Z';
  return text.str();
}

std::string runDocumentText(const RunDocument& document, const Json& section, host::DeviceRoot& root) {
  const UpdateRecord& record = document.record;
  Json image = nullptr;
  if (record.image || document.image) {
    image = {{"name", orNull(record.image)},
             {"path", document.image ? Json(whole(*document.image)) : Json(nullptr)},
             {"sha256", orNull(record.sha256)}};
  }
  Json boxes = Json::array();
  for (const auto& box : document.boxes)
    boxes.push_back({{"caption", host::toUtf8(box.shownCaption())}, {"text", host::toUtf8(box.text)}});
  Json pending = Json::array();
  for (const PendingRecord& entry : document.pendingRecords) {
    pending.push_back({{"path", onHost(root, entry.path)},
                       {"firmware", entry.firmware ? Json(host::hexWord(*entry.firmware)) : Json(nullptr)},
                       {"image", onHost(root, entry.image)},
                       {"counts", entry.counts},
                       {"stale", entry.stale},
                       {"age_seconds", entry.age ? Json(entry.age->count()) : Json(nullptr)}});
  }
  const bool update = record.event == "update";
  Json json = {
      {"schema", kRunDocumentSchema},
      {"event", record.event},
      {"outcome", document.outcome},
      {"exit_status", document.exitStatus},
      {"cause", orNull(document.cause)},
      {"tool", record.toolVersion},
      {"host", record.hostName},
      {"operator", record.operatorKind},
      {"bus", record.bus},
      {"firmware", record.firmware ? Json(host::hexWord(*record.firmware)) : Json(nullptr)},
      {"image", image},
      {"started", isoUtc(document.started)},
      {"ended", isoUtc(document.ended)},
      {"timings",
       {{"run_seconds", std::chrono::duration<double>(document.ended - document.started).count()},
        {"clock_seconds", seconds(document.clockTime)},
        {"command_seconds", document.logged ? Json(seconds(record.duration)) : Json(nullptr)}}},
      {"notes", record.notes},
      {"boxes", boxes},
      {"pending_records", pending},
      {"update", update ? section : Json(nullptr)},
      {"check", update ? Json(nullptr) : section},
      {"log_line", document.logged ? Json(logLine(record)) : Json(nullptr)},
  };
  return json.dump(2) + '\n';
}

}  // namespace app
