#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/outcome/shown_boxes.h"
#include "app/outcome/system_log.h"
#include "app/outcome/update_record.h"
#include "drivers/i2c_driver.h"
#include "platform/host/clock.h"
#include "platform/host/device_root.h"
#include "platform/host/host_notes.h"

namespace app {

// What a recorder reads an update's record from; each outlives it.
struct RecorderParts {
  const ShownBoxes& boxes;
  host::Clock& clock;
  const SystemLog& log;
  // What is the same for every update of the run: tool, host, bus, operator.
  UpdateRecord base;
  // What stands behind "O2C1:": whether the gauge ever answered.
  const drivers::I2cDriver& driver;
  host::DeviceRoot& root;
  std::ostream& err;
  // What the host says while an update runs goes with its record.
  const host::HostNotes* notes = nullptr;
  // The operator's word for a battery found in ROM mode, when given.
  std::optional<unsigned> romModeFirmware = std::nullopt;
};

// Makes the record of each Download DFI command once it has returned, from the logic's record of
// it; one that ran a programming run is sent to the system log then. The run calls it around each
// tap of Download DFI (a tap made while a box of that command was open is recorded first).
class UpdateRecorder final {
 public:
  // What a command's record is measured from: the boxes, the notes and the time before it.
  struct Started {
    std::size_t firstBox;
    std::size_t firstNote;
    host::Milliseconds at;
  };

  explicit UpdateRecorder(RecorderParts parts) : parts_(std::move(parts)) {}

  Started starting() const;
  // The command begun at `started` has returned: its record is made.
  void returned(const Started& started);

  const std::vector<UpdateRecord>& records() const { return records_; }

 private:
  // Says `note` on standard error and keeps it with the record.
  void tellNote(UpdateRecord& record, const std::string& note);
  UpdateRecord recordOf(const DfiRunRecord& run, const Started& started);

  RecorderParts parts_;
  std::vector<UpdateRecord> records_;
};

}  // namespace app
