/*
 * Stands between the dialog and its presenter to turn each update into one record. Before a
 * download command runs, handling() marks how many boxes and notes exist; show() collects boxes
 * while passing them on; handled() takes what came after the marks and joins it with g_dfiRun,
 * which the update logic fills. That global is reset before the command and again once the record
 * is built.
 */
#include "app/update_recorder.h"

#include <unistd.h>

#include <climits>

#include "app/console.h"
#include "platform/host/termination.h"
#include "platform/host/text.h"
#include "ui/resource.h"
#include "update/update.h"

namespace app {

namespace {

// The control's number is in the low word of a WM_COMMAND's first parameter; the high word is
// ignored.
bool isDownloadCommand(UINT message, WPARAM first) {
  return message == WM_COMMAND && LOWORD(first) == IDC_DOWNLOAD_DFI;
}

// The file name of a device path.
std::string fileName(LPCWSTR path) {
  const std::u16string_view text(path);
  const auto slash = text.rfind(u'\\');
  // For \DFI\a.dfi the last backslash is at 4, so the name starts at 5; a path without one is
  // returned whole.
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
  boxes_.push_back(box);
  shown_.show(box);
}

void UpdateRecorder::handling(UINT message, WPARAM first) {
  if (!isDownloadCommand(message, first)) return;
  g_dfiRun = DfiRunRecord{};
  // Counts serve as start indexes: with three boxes already shown, this command's first is
  // boxes_[3].
  commands_.push_back({boxes_.size(), notes_ != nullptr ? notes_->size() : 0, clock_.now()});
}

void UpdateRecorder::handled(UINT message, WPARAM first) {
  if (!isDownloadCommand(message, first) || commands_.empty()) return;
  // Popped before the check on started, so a refused command leaves no mark behind.
  const Started started = commands_.back();
  commands_.pop_back();
  // A command the current gate refused ran no update.
  if (!g_dfiRun.started) return;

  UpdateRecord record = base_;
  // A zero version means the run reported none, and the base record's value stays.
  if (g_dfiRun.firmwareVersion != 0) record.firmware = g_dfiRun.firmwareVersion;
  if (g_dfiRun.imagePath != nullptr) record.image = fileName(g_dfiRun.imagePath);
  record.sha256 = imageSha256();
  const std::vector<host::MessageBoxRequest> shown(
      boxes_.begin() + static_cast<std::ptrdiff_t>(started.firstBox), boxes_.end());
  std::optional<std::string> cause = causeOf_(shown);
  if (notes_ != nullptr) record.notes = notes_->from(started.firstNote);
  if (g_dfiRun.recordNotPlaced) {
    const std::string unrecorded =
        "the journal record could not be put in place in \\DFI\\Interrupted\\: a cut in ROM mode "
        "would have left the battery with no DFI to resume";
    tell(err_, unrecorded);
    record.notes.push_back(unrecorded);
  }
  if (g_dfiRun.journalRecord != nullptr) {
    const std::string recordPath = host::toUtf8(g_dfiRun.journalRecord);
    if (g_dfiRun.resumeWaits) {
      const std::string waits = "the battery in ROM mode waits for " +
                                (g_dfiRun.imagePath != nullptr ? host::toUtf8(g_dfiRun.imagePath)
                                                               : std::string("an image of its firmware")) +
                                " (firmware " + (record.firmware ? hexWord(*record.firmware) : "unknown") +
                                "), the journal record " + recordPath + " stands for it";
      tell(err_, waits);
      record.notes.push_back(waits);
    } else {
      record.notes.push_back("resumed from the journal record " + recordPath);
    }
  }
  // A held signal replaces the cause drawn from the boxes, so this must come before outcomeOf
  // reads it.
  if (const int signal = host::heldSignal(); signal != 0) {
    cause = "ended by signal " + std::to_string(signal);
    record.notes.push_back("signal " + std::to_string(signal) + " held until the gauge left ROM mode");
  }
  record.outcome = outcomeOf(g_dfiRun, cause);
  if (!shown.empty()) record.finalBox = host::printable(host::toUtf8(shown.back().text));
  record.duration = clock_.now() - started.at;
  // Reset only now: the paths and outcome above are read from it until here.
  g_dfiRun = DfiRunRecord{};
  sendToSystemLog(log_, record, err_);
  // Moved last, since the system log still reads the record. It is kept even when the log refuses
  // it.
  records_.push_back(std::move(record));
}

void sendToSystemLog(const SystemLog& log, const UpdateRecord& record, std::ostream& err) {
  std::string error;
  const auto severity = record.succeeded() ? SystemLog::Severity::Info : SystemLog::Severity::Error;
  if (!log.send(severity, logLine(record), error))
    tell(err, "the system log did not take the " + record.event + "'s entry: " + error);
}

UpdateRecord baseRecord(const std::string& bus, bool scripted) {
  UpdateRecord record;
  record.toolVersion = BDU_VERSION;
  char name[HOST_NAME_MAX + 1] = {};
  // One byte less than the zeroed buffer is offered, so even a cut-off name stays terminated. On
  // failure hostName keeps its default.
  if (::gethostname(name, sizeof name - 1) == 0) record.hostName = name;
  record.bus = bus;
  record.operatorKind = scripted ? "auto" : "person";
  return record;
}

}  // namespace app
