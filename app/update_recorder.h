#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "app/system_log.h"
#include "app/update_record.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_manager.h"
#include "platform/host/host_notes.h"
#include "platform/host/message_presenter.h"

namespace app {

// Watches the dialog for updates: each Download DFI command that ran a programming run leaves
// one record, sent to the system log as soon as the command has been handled. It sees the boxes
// on their way to the presenter that shows them.
class UpdateRecorder final : public host::MessageObserver, public host::MessagePresenter {
 public:
  // What made an update fail, from the boxes it showed; null where they say all that is known.
  using CauseOf = std::function<std::optional<std::string>(const std::vector<host::MessageBoxRequest>&)>;

  // `base` holds what is the same for every update of the run: tool, host, bus, operator. An
  // update's record takes the `notes` the host made while it ran.
  UpdateRecorder(host::MessagePresenter& shown, host::Clock& clock, const SystemLog& log, UpdateRecord base,
                 CauseOf causeOf, std::ostream& err, const host::HostNotes* notes = nullptr);

  void show(const host::MessageBoxRequest& box) override;
  void handling(UINT message, WPARAM first) override;
  void handled(UINT message, WPARAM first) override;

  const std::vector<UpdateRecord>& records() const { return records_; }

 private:
  struct Started {
    std::size_t firstBox;
    std::size_t firstNote;
    host::Milliseconds at;
  };

  host::MessagePresenter& shown_;
  host::Clock& clock_;
  const SystemLog& log_;
  UpdateRecord base_;
  CauseOf causeOf_;
  std::ostream& err_;
  const host::HostNotes* notes_;
  std::vector<host::MessageBoxRequest> boxes_;
  std::vector<Started> commands_;
  std::vector<UpdateRecord> records_;
};

// What stays the same for every update of this run.
UpdateRecord baseRecord(const std::string& bus, bool scripted);

// Sends a record to the system log; says on `err` when the log did not take it.
void sendToSystemLog(const SystemLog& log, const UpdateRecord& record, std::ostream& err);

}  // namespace app
