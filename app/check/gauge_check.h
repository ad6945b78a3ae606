#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/outcome/pending_records.h"
#include "app/outcome/update_record.h"
#include "app/run/station.h"
#include "drivers/bus_backend.h"
#include "platform/host/device_root.h"

namespace app {

// A read-only look at the gauge and the device folder: whether an update could start now.
struct CheckFindings {
  std::optional<int> current;  // mA; null when the reading failed
  std::optional<std::uint16_t> version;
  std::optional<bool> impedanceTrackRunning;
  // Asked only when the version read failed or answered an unknown value.
  std::optional<bool> romMode;
  // The image the version selects, and what stands at its path.
  std::optional<std::string> image;
  std::optional<std::string> imagePath;
  std::optional<std::string> imageProblem;
  // SHA-256 over the whole image file, in hex; and, when \DFI\SHA256SUMS exists, whether it vouches for it.
  std::optional<std::string> imageSha256;
  std::optional<bool> imageListed;
  // Interrupted updates recorded for a gauge in ROM mode: how many, and whether they agree.
  int pendingRecords = 0;
  bool recordsAgree = true;
  // Every record in the journal, whatever the gauge's mode.
  std::vector<PendingRecord> records;
  // Which battery a resume would finish and with which image, or why none; null without records.
  std::optional<std::string> resume;
  bool keySet = false;
  // Whether the run would make a journal record: all but a resume of a record already there.
  bool recordNeeded = true;
  // Why no update could start now; empty when one could.
  std::vector<std::string> reasons;

  bool canStart() const { return reasons.empty(); }
  bool resumes() const { return romMode == true && canStart(); }
};

// Reads the current, the firmware version and the control status straight from the bus, without
// the pauses and boxes of the logic's own transfers, and the ROM status only where the version
// says nothing known; `romModeFirmware` is the operator's word for a battery in ROM mode. It sends
// no key, no ROM-mode command and no Impedance Track enable. What the readings mean, the image and
// the journal are judged by the logic's own rules, through the platform calls, so services must be
// installed.
CheckFindings checkGauge(drivers::BusBackend& bus, host::DeviceRoot& root, bool keySet,
                         std::optional<unsigned> romModeFirmware = std::nullopt);

// One line per finding, then the verdict.
void printFindings(const CheckFindings& findings, std::ostream& out);
// The findings of a check, as its JSON document's own section.
nlohmann::ordered_json findingsJson(const CheckFindings& findings);

// A look without writing: no dialog, no key sent, no marker; the gauge is left as it was. The
// findings on `out`, the system log's entry and, when asked for, the report. Returns the exit status.
int runCheck(Station& run, std::ostream& out, std::ostream& err);

}  // namespace app
