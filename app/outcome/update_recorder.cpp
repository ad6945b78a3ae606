#include "app/outcome/update_recorder.h"

#include <sstream>

#include "app/device_paths.h"
#include "app/outcome/failure_cause.h"
#include "app/outcome/pending_records.h"
#include "app/outcome/standing_record.h"
#include "app/outcome/verdict.h"
#include "app/tell.h"
#include "platform/host/services.h"
#include "platform/host/text.h"
#include "platform/linux/posix_io.h"
#include "platform/linux/termination.h"
#include "ui/update_dialog.h"
#include "update/journal.h"
#include "update/update.h"

namespace app {

namespace {

// A battery found in ROM mode that the journal could not tell: the operator must see every entry.
bool refusedInRomMode(const DfiRunRecord& run) {
  return run.stop == DFI_STOP_NOTHING_TO_RESUME || run.stop == DFI_STOP_RESUME_UNKNOWN;
}

}  // namespace

UpdateRecorder::Started UpdateRecorder::starting() const {
  return {parts_.boxes.count(), parts_.notes != nullptr ? parts_.notes->size() : 0, parts_.clock.now()};
}

void UpdateRecorder::tellNote(UpdateRecord& record, const std::string& note) {
  tell(parts_.err, note);
  record.notes.push_back(note);
}

void UpdateRecorder::returned(const Started& started) {
  settleStandingRecord();
  UpdateRecord record = recordOf(TakeDownloadRecord(), started);
  if (record.ran) sendToSystemLog(parts_.log, record, parts_.err);
  records_.push_back(std::move(record));
}

UpdateRecord UpdateRecorder::recordOf(const DfiRunRecord& run, const Started& started) {
  UpdateRecord record = parts_.base;
  record.ran = run.started;
  if (run.firmwareVersion != 0) record.firmware = run.firmwareVersion;
  if (run.imagePath != nullptr) record.image = entryName(run.imagePath);
  record.sha256 = imageSha256(run);
  if (parts_.notes != nullptr) record.notes = parts_.notes->from(started.firstNote);
  if (run.recordNotPlaced)
    tellNote(record, "the journal record could not be put in place in " + journalFolderText() +
                         ", so the ROM-mode subcommand was not sent: the battery stays in its normal mode");
  const std::string recordPath =
      host::toUtf8(run.journalRecord != nullptr ? run.journalRecord : JournalRecordPath());
  const std::string firmware = record.firmware ? host::hexWord(*record.firmware) : "unknown";
  if (run.resumeWaits) {
    tellNote(
        record,
        "the battery in ROM mode waits for " +
            (run.imagePath != nullptr ? host::toUtf8(run.imagePath)
                                      : std::string("an image of its firmware")) +
            " (firmware " + firmware + ")" +
            (run.journalRecord == nullptr ? "" : ", the journal record " + recordPath + " stands for it"));
  } else if (run.resumed) {
    tellNote(record, "resumed the battery found in ROM mode: firmware " + firmware + " (" +
                         (parts_.romModeFirmware ? std::string("as --rom-mode-firmware names it")
                                                 : "as the journal record " + recordPath + " names it") +
                         "), image " + host::toUtf8(run.imagePath));
  }
  if (run.outcome == DFI_OUTCOME_OTHER_FIRMWARE || run.outcome == DFI_OUTCOME_FIRMWARE_UNANSWERED)
    tellNote(record, unprovenCause(run, parts_.root));
  if (run.recordNotRemoved)
    tellNote(record,
             "the journal record " + recordPath +
                 " could not be removed though the gauge left ROM mode: it stands for no battery now, and is "
                 "marked stale where it could be written");
  if (refusedInRomMode(run)) {
    for (const PendingRecord& entry : listPendingRecords(parts_.root)) {
      std::ostringstream line;
      printPendingRecords({entry}, line);
      std::string text = line.str();
      text.pop_back();
      tellNote(record, text);
      record.journalEntries.push_back(entry);
    }
  }
  std::optional<std::string> cause =
      failureCause(run, parts_.driver.answered(), parts_.root, parts_.driver.unplugged());
  record.heldSignal = host::heldSignal();
  if (const int signal = record.heldSignal; signal != 0) {
    const std::string ended = "ended by signal " + std::to_string(signal);
    if (run.imageWritten && run.romModeLeft && run.outcome == DFI_OUTCOME_NONE)
      cause =
          ended + " once the battery had left ROM mode: its data flash holds " +
          imageText(parts_.root, run.imagePath) + ", but Impedance Track was not switched on and checked" +
          (run.resumed ? ", nor its firmware asked" : "") + "; run the tool again to update and confirm it";
    else
      cause = cause ? *cause + "; " + ended : ended;
    record.notes.push_back("signal " + std::to_string(signal) + " held until the gauge left ROM mode");
  }
  record.outcome = outcomeOf(run, cause);
  record.succeeded = commandSucceeded(run);
  if (!record.succeeded) record.cause = cause;
  if (parts_.boxes.count() > started.firstBox)
    record.finalBox = host::printable(host::toUtf8(parts_.boxes.lastText()));
  record.duration = parts_.clock.now() - started.at;
  record.logic = run;
  return record;
}

}  // namespace app
