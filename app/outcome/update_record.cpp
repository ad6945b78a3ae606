#include "app/outcome/update_record.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "app/tell.h"
#include "platform/host/text.h"
#include "platform/linux/posix_io.h"
#include "update/update.h"

namespace app {

namespace {

// Strips spaces only; other blanks stay.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One field, on the entry's one line: no control character or newline of it reaches the log.
std::string quotedIfNeeded(const std::string& text) {
  const std::string value = host::printable(text);
  // A value goes out bare only if it cannot be mistaken for the line's own syntax. So a=b is
  // written "a=b", a quote or backslash inside gets a backslash before it, and an empty value
  // becomes a pair of quotes.
  if (!value.empty() && value.find_first_of(" \"\\=") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

UpdateRecord baseRecord(const std::string& bus, bool scripted) {
  UpdateRecord record;
  record.toolVersion = BDU_VERSION;
  // The zeroed buffer's last byte is never offered to gethostname, so the name is terminated even
  // if it was cut short.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) == 0) record.hostName = name;
  record.bus = bus;
  record.operatorKind = scripted ? "auto" : "person";
  return record;
}

std::optional<std::string> imageSha256(const DfiRunRecord& run) {
  if (!run.digestKnown) return std::nullopt;
  return host::hexBytes(run.imageDigest);
}

// A recorded result is tested before `cause`, so a cause passed along with a success does not turn
// it into a failure. After that the cause wins over the first error, and the first error over the
// general not-programmed text.
std::string outcomeOf(const DfiRunRecord& run, const std::optional<std::string>& cause) {
  if (run.outcome == DFI_OUTCOME_SUCCESS) return "success";
  if (run.outcome == DFI_OUTCOME_SUCCESS_SECOND_ENABLE) return "success-second-attempt";
  if (run.outcome == DFI_OUTCOME_IT_ENABLE_FAIL) return "it-enable-fail";
  if (cause) return "failed: " + *cause;
  if (run.firstError != nullptr) return "failed: " + trimmed(host::printable(host::toUtf8(run.firstError)));
  if (run.outcome == DFI_OUTCOME_NOT_PROGRAMMED)
    return "failed: " + trimmed(host::printable(host::toUtf8(DFI_NOT_PROGRAMMED_TEXT)));
  return "failed: no result was shown";
}

std::vector<std::pair<std::string, std::optional<std::string>>> fieldsOf(const UpdateRecord& record) {
  std::optional<std::string> firmware;
  if (record.firmware) firmware = host::hexWord(*record.firmware);
  std::optional<std::string> notes;
  // Notes a and b become "a; b"; with no notes the field stays null rather than empty.
  for (const auto& note : record.notes) notes = notes ? *notes + "; " + note : note;
  char duration[32];
  // Milliseconds are written as seconds with three decimals, so 1234 becomes 1.234.
  std::snprintf(duration, sizeof duration, "%.3f", static_cast<double>(record.duration.count()) / 1000.0);
  return {
      {"event", record.event},
      {"outcome", record.outcome},
      {"box", record.finalBox},
      {"tool", record.toolVersion},
      {"host", record.hostName},
      {"bus", record.bus},
      {"firmware", firmware},
      {"image", record.image},
      {"sha256", record.sha256},
      {"duration_s", std::string(duration)},
      {"operator", record.operatorKind},
      {"notes", notes},
  };
}

std::string logLine(const UpdateRecord& record) {
  std::string line;
  for (const auto& [name, value] : fieldsOf(record)) {
    if (!line.empty()) line += ' ';
    line += name + "=" + quotedIfNeeded(value.value_or("none"));
  }
  return line;
}

void sendToSystemLog(const SystemLog& log, const UpdateRecord& record, std::ostream& err) {
  const auto severity = record.succeeded ? SystemLog::Severity::Info : SystemLog::Severity::Error;
  if (const auto sent = log.send(severity, logLine(record)); !sent)
    tell(err, "the system log did not take the " + record.event + "'s entry: " + sent.error().line);
}

}  // namespace app
