#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/outcome/update_record.h"
#include "platform/host/message_presenter.h"

namespace app {

// A scripted run, as a production line keeps it.
struct ScriptedReport {
  std::string outcome;  // "success", "failure", "gave-up", "no-dialog", "interrupted"
  int exitStatus = 0;
  std::vector<host::MessageBoxRequest> boxes;
  // Why an update that ran did not succeed, where the run showed it.
  std::optional<std::string> cause;
  std::optional<int> lastProgress;
  // The journal records pending when a gauge in ROM mode could not be resumed from them.
  std::vector<std::string> pendingRecords;
  std::chrono::system_clock::time_point started;
  std::chrono::system_clock::time_point ended;
  // Time on the run's own clock, which a virtual clock advances instantly.
  std::chrono::milliseconds clockTime{0};
  // With the emulated gauge: the image its data flash equals, or null for none.
  std::optional<std::optional<std::u16string>> dataFlashImage;
  // The update the run made, as the system log has it; none when the gate never let one start.
  std::optional<UpdateRecord> update;
};

// The fields of an update's (or a check's) system log entry, as a JSON object.
nlohmann::ordered_json logEntryJson(const UpdateRecord& record);

// "2024-05-01T12:00:00.123Z"
std::string isoUtc(std::chrono::system_clock::time_point time);

// The report as one JSON object.
std::string reportText(const ScriptedReport& report);

}  // namespace app
