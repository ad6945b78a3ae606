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
#include "platform/host/dialog.h"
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

// Watches the dialog for updates: each Download DFI command leaves one record, made from the
// logic's record of it as soon as the command has been handled; one that ran a programming run is
// sent to the system log then.
class UpdateRecorder final : public host::MessageObserver {
 public:
  explicit UpdateRecorder(RecorderParts parts) : parts_(std::move(parts)) {}

  void handling(UINT message, WPARAM first) override;
  void handled(UINT message, WPARAM first) override;

  const std::vector<UpdateRecord>& records() const { return records_; }

 private:
  struct Started {
    std::size_t firstBox;
    std::size_t firstNote;
    host::Milliseconds at;
  };
  // Says `note` on standard error and keeps it with the record.
  void tellNote(UpdateRecord& record, const std::string& note);
  UpdateRecord recordOf(const DfiRunRecord& run, const Started& started);

  RecorderParts parts_;
  std::vector<Started> commands_;
  std::vector<UpdateRecord> records_;
};

}  // namespace app
