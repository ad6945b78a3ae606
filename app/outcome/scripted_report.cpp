/*
 * Renders a scripted run as one JSON object whose keys keep the order they are added in. Most
 * unknown values are written as null, but pending records and the data flash image lose their key
 * when there is nothing to report. The update's fields come from fieldsOf, which also feeds the
 * system log line, so both carry the same names and values.
 */
#include "app/outcome/scripted_report.h"

#include <ctime>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/host/text.h"

namespace app {

std::string isoUtc(std::chrono::system_clock::time_point time) {
  // The remainder keeps just the part below a second: 1714564800123 ms leaves 123.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::ostringstream text;
  // The width applies only to the next value written, so it stands right before the milliseconds;
  // 7 comes out as 007.
  text << std::put_time(&utc, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0') << milliseconds
       << 'Z';
  return text.str();
}

nlohmann::ordered_json logEntryJson(const UpdateRecord& record) {
  auto json = nlohmann::ordered_json::object();
  for (const auto& [name, value] : fieldsOf(record))
    json[name] = value ? nlohmann::ordered_json(*value) : nullptr;
  return json;
}

std::string reportText(const ScriptedReport& report) {
  nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
  for (const auto& box : report.boxes) {
    boxes.push_back({{"caption", host::toUtf8(box.shownCaption())}, {"text", host::toUtf8(box.text)}});
  }
  // Taken from the system clock, so a clock adjustment during the run changes this duration.
  const auto wall = std::chrono::duration<double>(report.ended - report.started);
  nlohmann::ordered_json json = {
      {"outcome", report.outcome},
      {"exit_status", report.exitStatus},
      {"boxes", boxes},
      {"cause", report.cause ? nlohmann::ordered_json(*report.cause) : nullptr},
      {"last_progress", report.lastProgress ? nlohmann::ordered_json(*report.lastProgress) : nullptr},
      {"started", isoUtc(report.started)},
      {"ended", isoUtc(report.ended)},
      {"duration_seconds", wall.count()},
      {"clock_seconds", std::chrono::duration<double>(report.clockTime).count()},
  };
  if (!report.pendingRecords.empty()) json["pending_records"] = report.pendingRecords;
  // Three cases: no outer value leaves the key out, an outer value holding none writes null, and a
  // full one writes the image's path.
  if (report.dataFlashImage) {
    json["data_flash_equals"] =
        *report.dataFlashImage ? nlohmann::ordered_json(host::toUtf8(**report.dataFlashImage)) : nullptr;
  }
  json["log_entry"] = report.update ? logEntryJson(*report.update) : nullptr;
  return json.dump(2) + '\n';
}

}  // namespace app
