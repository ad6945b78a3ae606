#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/device_root.h"

namespace app {

// A journal record as the operator needs to see it: the battery it stands for waits in ROM mode.
struct PendingRecord {
  std::string path;  // the device path, "\DFI\Interrupted\<name>.rec"
  unsigned firmware = 0;
  std::string image;  // the image the battery was given, as the record names it
  std::optional<std::chrono::seconds> age;
};

// The whole records in "\DFI\Interrupted\", oldest first; read through the platform calls, so
// services must be installed.
std::vector<PendingRecord> listPendingRecords(host::DeviceRoot& root);

// "3 h 12 min", "45 s".
std::string ageText(std::chrono::seconds age);

// The records as a JSON array of objects: path, firmware, image, age_seconds.
nlohmann::ordered_json pendingRecordsJson(const std::vector<PendingRecord>& records);

// One line per record, after "pending record: ".
void printPendingRecords(const std::vector<PendingRecord>& records, std::ostream& out);

}  // namespace app
