#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/outcome/pending_records.h"
#include "app/outcome/system_log.h"
#include "update/update.h"

namespace app {

// One Download DFI command as a production line keeps it: in the system log and in the run report.
struct UpdateRecord {
  std::string event = "update";  // update, or check for a --check
  std::string toolVersion;
  std::string hostName;
  std::string bus;                    // "sim" or the adapter
  std::optional<unsigned> firmware;   // the gauge's version answer, when it gave one
  std::optional<std::string> image;   // the image file's name
  std::optional<std::string> sha256;  // over the whole image file, in hex
  // success, success-second-attempt, it-enable-fail, failed: CAUSE; for a check can-start or
  // cannot-start: REASON
  std::string outcome;
  // What made the command fail, where more is known than its first box says.
  std::optional<std::string> cause;
  std::optional<std::string> finalBox;  // the last box's text, CR and LF escaped
  std::chrono::milliseconds duration{0};
  std::string operatorKind;  // person or auto
  // What the host said about the update: the shutdown inhibitor, a held signal, the journal.
  std::vector<std::string> notes;
  // Whether the current gate let the programming run start; only such a command is logged.
  bool ran = true;
  // The journal's entries when a battery found in ROM mode could not be resumed from them.
  std::vector<PendingRecord> journalEntries;
  // The logic's own record of the command.
  DfiRunRecord logic{};
  // The signal held until the gauge had left ROM mode during the command, 0 for none: the run ends
  // once such a command returns.
  int heldSignal = 0;
  // The update succeeded; for a check, an update can start now.
  bool succeeded = false;
};

// What stays the same for every update of this run.
UpdateRecord baseRecord(const std::string& bus, bool scripted);

// The SHA-256 of the image the programming run (or check) `run` read, in hex; none when the file
// was not read to its end.
std::optional<std::string> imageSha256(const DfiRunRecord& run);

// The outcome of the programming run `run` recorded; where it failed, `cause` names what made it
// fail, else the first error it showed does.
std::string outcomeOf(const DfiRunRecord& run, const std::optional<std::string>& cause);

// The record's fields by name, in the order they are written; none for what the run never learnt.
std::vector<std::pair<std::string, std::optional<std::string>>> fieldsOf(const UpdateRecord& record);

// The fields as "name=value" pairs on one line ("none" for a field the run never learnt), values
// with spaces or quotes quoted, nothing that ends a line.
std::string logLine(const UpdateRecord& record);

// Sends a record to the system log; says on `err` when the log did not take it.
void sendToSystemLog(const SystemLog& log, const UpdateRecord& record, std::ostream& err);

}  // namespace app
