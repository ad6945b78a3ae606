#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/outcome/pending_records.h"
#include "app/outcome/update_record.h"
#include "platform/host/device_root.h"
#include "platform/host/message_presenter.h"

namespace app {

// The version of the JSON document a run writes; raised when a field changes meaning or goes.
inline constexpr int kRunDocumentSchema = 1;

// What every run's document says, an update's and a check's alike, each fact under one name.
struct RunDocument {
  // success, failure, interrupted, gave-up (the current never fell), no-dialog
  std::string outcome;
  int exitStatus = 0;
  std::optional<std::string> cause;
  // The command's record: event, tool, host, bus, operator, firmware, image, SHA-256, notes.
  UpdateRecord record;
  // The image file, as this host names it.
  std::optional<std::filesystem::path> image;
  std::chrono::system_clock::time_point started;
  std::chrono::system_clock::time_point ended;
  // Time on the run's own clock, which a virtual clock advances instantly.
  std::chrono::milliseconds clockTime{0};
  std::vector<host::MessageBoxRequest> boxes;
  std::vector<PendingRecord> pendingRecords;
  // Whether the command was logged: an update the current gate never let start is not.
  bool logged = true;
};

// The document as JSON text, with the event's own section ("update" or "check", the other null);
// every path whole, device paths where `root` places them on this host.
std::string runDocumentText(const RunDocument& document, const nlohmann::ordered_json& section,
                            host::DeviceRoot& root);

// Where a device path is on this host, from the root folder down.
std::string wholeHostPath(host::DeviceRoot& root, std::u16string_view devicePath);

// "2024-05-01T12:00:00.123Z"
std::string isoUtc(std::chrono::system_clock::time_point time);

}  // namespace app
