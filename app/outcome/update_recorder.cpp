/*
 * Turns each handled Download DFI command into one UpdateRecord. handling() pushes a mark of the
 * box count, the note count and the time; show() counts each box as it passes it on; handled()
 * pops the mark and measures the command against it. What the command did is read from the global
 * g_dfiRun, which handled() clears near its end, so anything taken from it has to be read before
 * that. The two calls must come in pairs, with a command begun inside another one handled first.
 */
#include "app/outcome/update_recorder.h"

#include <sstream>

#include "app/check/pending_records.h"
#include "app/operator/console.h"
#include "app/outcome/standing_record.h"
#include "platform/host/posix_io.h"
#include "platform/host/services.h"
#include "platform/host/termination.h"
#include "platform/host/text.h"
#include "ui/resource.h"
#include "update/journal.h"
#include "update/update.h"

namespace app {

namespace {

// A battery found in ROM mode that the journal could not tell: the operator must see every entry.
bool refusedInRomMode(const DfiRunRecord& run) {
  // The null test comes first, since a string view may not be built from a null pointer. The texts
  // are compared, not their addresses.
  return run.firstError != nullptr && (std::u16string_view(run.firstError) == DFI_NOTHING_TO_RESUME_TEXT ||
                                       std::u16string_view(run.firstError) == DFI_RESUME_UNKNOWN_TEXT);
}

// The control's number is in the low word of `first`; the high word, a notification code, is
// ignored.
bool isDownloadCommand(UINT message, WPARAM first) {
  return message == WM_COMMAND && LOWORD(first) == IDC_DOWNLOAD_DFI;
}

// The file name of a device path.
std::string fileName(LPCWSTR path) {
  const std::u16string_view text(path);
  // "\DFI\a.bin" gives "a.bin"; a path without a backslash is taken whole.
  const auto slash = text.rfind(u'\\');
  return host::toUtf8(slash == std::u16string_view::npos ? text : text.substr(slash + 1));
}

}  // namespace

UpdateRecorder::UpdateRecorder(host::MessagePresenter& shown, host::Clock& clock, const SystemLog& log,
                               UpdateRecord base, CauseOf causeOf, std::ostream& err,
                               const host::HostNotes* notes)
    : shown_(shown),
      clock_(clock),
      log_(log),
      base_(std::move(base)),
      causeOf_(std::move(causeOf)),
      err_(err),
      notes_(notes) {}

void UpdateRecorder::show(const host::MessageBoxRequest& box) {
  // Count and text are set before the box is passed on, so they already hold if a command is
  // handled while it shows.
  ++boxesShown_;
  lastBox_ = box.text;
  shown_.show(box);
}

void UpdateRecorder::handling(UINT message, WPARAM first) {
  if (isDownloadCommand(message, first))
    commands_.push_back({boxesShown_, notes_ != nullptr ? notes_->size() : 0, clock_.now()});
}

void UpdateRecorder::tellNote(UpdateRecord& record, const std::string& note) {
  tell(err_, note);
  record.notes.push_back(note);
}

void UpdateRecorder::handled(UINT message, WPARAM first) {
  // A command without a mark from handling() leaves no record.
  if (!isDownloadCommand(message, first) || commands_.empty()) return;
  const Started started = commands_.back();
  commands_.pop_back();
  settleStandingRecord();

  UpdateRecord record = base_;
  record.ran = g_dfiRun.started;
  // Zero means that the firmware is not known, and the value from `base_` stays.
  if (g_dfiRun.firmwareVersion != 0) record.firmware = g_dfiRun.firmwareVersion;
  if (g_dfiRun.imagePath != nullptr) record.image = fileName(g_dfiRun.imagePath);
  record.sha256 = imageSha256();
  // This replaces the whole list, so it must come before the first tellNote(), which appends to
  // it.
  if (notes_ != nullptr) record.notes = notes_->from(started.firstNote);
  if (g_dfiRun.recordNotPlaced)
    tellNote(record,
             "the journal record could not be put in place in \\DFI\\Interrupted\\, so the ROM-mode "
             "subcommand was not sent: the battery stays in its normal mode");
  const std::string recordPath =
      host::toUtf8(g_dfiRun.journalRecord != nullptr ? g_dfiRun.journalRecord : JournalRecordPath());
  const std::string firmware = record.firmware ? host::hexWord(*record.firmware) : "unknown";
  // A waiting battery is told as waiting even where `resumed` is set too.
  if (g_dfiRun.resumeWaits) {
    tellNote(record, "the battery in ROM mode waits for " +
                         (g_dfiRun.imagePath != nullptr ? host::toUtf8(g_dfiRun.imagePath)
                                                        : std::string("an image of its firmware")) +
                         " (firmware " + firmware + ")" +
                         (g_dfiRun.journalRecord == nullptr
                              ? ""
                              : ", the journal record " + recordPath + " stands for it"));
  } else if (g_dfiRun.resumed) {
    tellNote(record, "resumed the battery found in ROM mode: firmware " + firmware + " (" +
                         (g_romModeFirmware != 0 ? std::string("as --rom-mode-firmware names it")
                                                 : "as the journal record " + recordPath + " names it") +
                         "), image " + host::toUtf8(g_dfiRun.imagePath));
  }
  if (g_dfiRun.recordNotRemoved)
    tellNote(record,
             "the journal record " + recordPath +
                 " could not be removed though the gauge left ROM mode: it stands for no battery now, and is "
                 "marked stale where it could be written");
  if (refusedInRomMode(g_dfiRun)) {
    for (const PendingRecord& entry : listPendingRecords(host::services().root)) {
      std::ostringstream line;
      printPendingRecords({entry}, line);
      std::string text = line.str();
      // Drops the line end that the printed entry closes with, as a note is kept without one.
      text.pop_back();
      tellNote(record, text);
      record.journalEntries.push_back(entry.path);
    }
  }
  std::optional<std::string> cause = causeOf_(g_dfiRun);
  // A held signal replaces whatever cause was found, and does so before outcomeOf() reads it. Its
  // note goes into the record alone, not to standard error.
  if (const int signal = host::heldSignal(); signal != 0) {
    cause = "ended by signal " + std::to_string(signal);
    record.notes.push_back("signal " + std::to_string(signal) + " held until the gauge left ROM mode");
  }
  record.outcome = outcomeOf(g_dfiRun, cause);
  if (!record.succeeded()) record.cause = cause;
  // With three boxes shown at the start and still three now, `lastBox_` belongs to an earlier
  // command and is left out; with four it is this command's.
  if (boxesShown_ > started.firstBox) record.finalBox = host::printable(host::toUtf8(lastBox_));
  record.duration = clock_.now() - started.at;
  record.logic = g_dfiRun;
  // Read: a command that encloses this one must not take it for its own.
  g_dfiRun = DfiRunRecord{};
  // Sent before the record is moved into `records_`, which leaves it unusable here.
  if (record.ran) sendToSystemLog(log_, record, err_);
  records_.push_back(std::move(record));
}

}  // namespace app
