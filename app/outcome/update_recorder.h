#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/outcome/system_log.h"
#include "app/outcome/update_record.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_manager.h"
#include "platform/host/host_notes.h"
#include "platform/host/message_presenter.h"

namespace app {

// Watches the dialog for updates: each Download DFI command leaves one record, read from the
// logic's record of it as soon as the command has been handled; one that ran a programming run is
// sent to the system log then. It sees the boxes on their way to the presenter that shows them.
class UpdateRecorder final : public host::MessageObserver, public host::MessagePresenter {
 public:
  // What made a command fail, from the logic's record of it; null where its first box says all.
  using CauseOf = std::function<std::optional<std::string>(const DfiRunRecord&)>;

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
  // Says `note` on standard error and keeps it with the record.
  void tellNote(UpdateRecord& record, const std::string& note);

  host::MessagePresenter& shown_;
  host::Clock& clock_;
  const SystemLog& log_;
  UpdateRecord base_;
  CauseOf causeOf_;
  std::ostream& err_;
  const host::HostNotes* notes_;
  // How many boxes were shown, and the last one's text.
  std::size_t boxesShown_ = 0;
  std::u16string lastBox_;
  std::vector<Started> commands_;
  std::vector<UpdateRecord> records_;
};

}  // namespace app
