#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/device_root.h"

namespace app {

// An entry of the journal as the operator needs to see it: each stands for a battery that may
// wait in ROM mode, a whole record with the firmware version it names, anything else for one of
// unknown firmware.
struct PendingRecord {
  std::string path;                  // the device path, "\DFI\Interrupted\<name>"
  std::optional<unsigned> firmware;  // null for an entry that names no firmware version the tool knows
  std::string image;                 // the image the battery was given, as a whole record names it
  std::string counts;                // why it counts: a whole record, or what it is instead
  std::optional<std::chrono::seconds> age;
  bool stale = false;  // its battery was shown out of ROM mode: it stands for none
};

// Every entry of "\DFI\Interrupted\" but temporary records, stale ones included, oldest first; read through
// the platform calls, so services must be installed.
std::vector<PendingRecord> listPendingRecords(host::DeviceRoot& root);

// "3 h 12 min", "45 s".
std::string ageText(std::chrono::seconds age);

// One line per entry, after "pending record: ".
void printPendingRecords(const std::vector<PendingRecord>& records, std::ostream& out);

}  // namespace app
