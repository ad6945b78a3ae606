#include "app/check/gauge_check.h"

#include <sys/stat.h>

#include <array>
#include <nlohmann/json.hpp>

#include "app/check/device_folder_check.h"
#include "app/device_paths.h"
#include "app/operator/console.h"
#include "app/outcome/failure_cause.h"
#include "app/outcome/run_document.h"
#include "app/outcome/verdict.h"
#include "gauge/gauge.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/text.h"
#include "platform/linux/posix_io.h"
#include "ui/update_dialog.h"
#include "update/journal.h"
#include "update/update.h"

namespace app {

namespace {

// Returns the two bytes in the order the bus gave them and leaves joining them to the caller,
// since the order differs: the current comes low byte first, a control answer high byte first.
// Null covers both an absent adapter and a failed read.
std::optional<std::array<std::uint8_t, 2>> readTwo(drivers::BusBackend& bus, std::uint8_t address,
                                                   std::uint8_t reg) {
  std::array<std::uint8_t, 2> bytes{};
  if (!bus.present() || !bus.read(address, reg, bytes)) return std::nullopt;
  return bytes;
}

// A control subcommand and its answer, first byte high.
std::optional<std::uint16_t> ask(drivers::BusBackend& bus, std::uint16_t subcommand) {
  // The subcommand goes out low byte first, so 0x0102 is sent as 0x02, 0x01. The answer is joined
  // the other way round below.
  const std::array<std::uint8_t, 2> value{static_cast<std::uint8_t>(subcommand & 0xFF),
                                          static_cast<std::uint8_t>(subcommand >> 8)};
  // The write names the question and the read of the same register fetches its answer, so nothing
  // else may use that register in between. A failed write stops here, because a read after it
  // would not belong to this subcommand.
  if (!bus.present() || !bus.write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, value)) return std::nullopt;
  const auto answer = readTwo(bus, GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL);
  if (!answer) return std::nullopt;
  return static_cast<std::uint16_t>((*answer)[0] << 8 | (*answer)[1]);
}

// Where an image the logic finds missing or short stands, said with what was found there.
std::string imageDetail(host::DeviceRoot& root, LPCWSTR image, DfiStop refusal) {
  if (root.openFolder(kDeviceFolder) == nullptr)
    return "the device folder " + host::toUtf8(kDeviceFolder) + "\\ (" +
           root.hostPath(kDeviceFolder).string() + ") is missing";
  const auto place = root.locate(image);
  struct ::stat facts {};
  const bool seen = place && ::fstatat(place->folder.fd(), place->name.c_str(), &facts, 0) == 0;
  if (refusal == DFI_STOP_IMAGE_INCOMPLETE)
    return imageShortCause(root, image, seen ? std::optional<long long>(facts.st_size) : std::nullopt);
  if (seen && !S_ISREG(facts.st_mode)) return imageText(root, image) + " is not a regular file";
  return imageMissingCause(root, image);
}

// The image as an update would program it: read, hashed and checked by the update's own code.
void checkImage(host::DeviceRoot& root, LPCWSTR image, CheckFindings& found) {
  found.image = host::toUtf8(image);
  found.imagePath = root.hostPath(image).string();
  BYTE content[DATA_FLASH_SIZE];
  const DfiStop refusal = ReadCheckedImage(image, content).stop;
  found.imageSha256 = imageSha256(g_dfiRun);
  const bool missing = refusal == DFI_STOP_IMAGE_MISSING;
  if (!missing) {
    const ChecksumVerdict verdict = CheckImageDigest(image);
    if (verdict != CHECKSUMS_ABSENT) found.imageListed = verdict == CHECKSUMS_MATCH;
  }
  if (missing || refusal == DFI_STOP_IMAGE_INCOMPLETE) found.imageProblem = imageDetail(root, image, refusal);
  if (found.imageProblem)
    found.reasons.push_back(*found.imageProblem);
  else if (refusal != DFI_STOP_NONE)
    found.reasons.push_back(imageUnlistedCause(root, image));
}

// A resume finishes a battery in ROM mode with the image a run would program now for its firmware
// version: the operator's word when given, else the journal's, as the update decides it.
void checkResume(host::DeviceRoot& root, std::optional<unsigned> named, CheckFindings& found) {
  if (const auto problem = journalFolderProblem(root)) {
    const std::string cause = journalUnusableCause(*problem);
    found.resume = "none: " + cause;
    // A named battery's record needs the folder: that is said with the rest of the device folder.
    if (!named) found.reasons.push_back(cause);
    return;
  }
  PendingRecords pending;
  FindPendingRecords(&pending);
  found.pendingRecords = pending.count;
  found.recordsAgree = pending.agree && pending.unknown == 0;
  std::string battery;
  unsigned version = 0;
  if (named) {
    version = *named;
    DWORD journalVersion = 0;
    if (JournalNamesOnlyOtherFirmware(version, &journalVersion)) {
      const std::string cause = journalNamesOtherCause(journalVersion);
      found.reasons.push_back(cause);
      found.resume = "none: " + cause;
      return;
    }
    battery =
        "the battery in ROM mode, of firmware " + host::hexWord(version) + " as --rom-mode-firmware names it";
    WCHAR taken[JOURNAL_NAME_SIZE];
    if (FindOldestRecordOf(version, taken))
      battery += ", taking the record " + host::toUtf8(std::u16string(taken)) + " once it answers " +
                 host::hexWord(version);
  } else {
    DfiRefusal refusal = DFI_NO_REFUSAL;
    version = JournalResumeVersion(&pending, &refusal);
    if (version == 0) {
      DfiRunRecord stopped{};
      stopped.firstError = refusal.text;
      stopped.stop = refusal.stop;
      const std::string cause = failureCause(stopped, true, root).value_or("");
      found.reasons.push_back(cause);
      if (refusal.stop == DFI_STOP_RESUME_UNKNOWN) found.resume = "none: " + cause;
      return;
    }
    battery = "the battery of " + host::toUtf8(std::u16string(pending.oldest.path)) + " (firmware " +
              host::hexWord(version) + ")";
  }
  checkImage(root, ImageForVersion(version), found);
  std::string reasons;
  for (const auto& reason : found.reasons) reasons += (reasons.empty() ? "" : "; ") + reason;
  if (found.canStart())
    found.resume = battery + ", with " + *found.image;
  else
    found.resume = "none: " + battery + " waits for " + *found.image + "; " + reasons;
}

}  // namespace

CheckFindings checkGauge(drivers::BusBackend& bus, host::DeviceRoot& root, bool keySet,
                         std::optional<unsigned> romModeFirmware) {
  CheckFindings found;
  found.keySet = keySet;
  if (const auto raw = readTwo(bus, GAUGE_ADDR_NORMAL, GAUGE_REG_AVERAGE_CURRENT))
    found.current = ChargingCurrentOf(static_cast<DWORD>((*raw)[0] | (*raw)[1] << 8));
  found.version = ask(bus, SUBCMD_FW_VERSION);
  if (const auto status = ask(bus, SUBCMD_CONTROL_STATUS))
    found.impedanceTrackRunning = (*status & CONTROL_STATUS_IT_RUNNING) != 0;
  const char16_t* image = found.version ? ImageForVersion(*found.version) : nullptr;
  if (image == nullptr) found.romMode = readTwo(bus, GAUGE_ADDR_ROM, ROM_REG_STATUS).has_value();

  found.records = listPendingRecords(root);
  found.recordNeeded = found.romMode != true || romModeFirmware.has_value();
  // The tool starts no run without a key, a resume included.
  const auto keyReason = [&found] {
    if (!found.keySet) found.reasons.push_back(kNoKeyCause);
  };
  if (found.romMode == true) {
    // A gauge in ROM mode measures nothing: the journal, the operator's word and the image decide.
    checkResume(root, romModeFirmware, found);
    keyReason();
    return found;
  }
  if (!found.records.empty()) found.resume = "none: the gauge is not in ROM mode";
  if (NamedFirmwareRefused(found.version ? TRUE : FALSE, romModeFirmware.value_or(0)))
    found.reasons.push_back(kNotInRomModeCause);
  // The gate as the update applies it, to this reading; not in ROM mode, which is judged above.
  const DfiStop gate = GateRefusal(found.current.has_value(), found.current.value_or(0), false).stop;
  if (gate == DFI_STOP_CURRENT_NOT_READ)
    found.reasons.push_back(kCurrentUnansweredCause);
  else if (gate != DFI_STOP_NONE)
    found.reasons.push_back(currentRefusedCause(*found.current, true));
  if (!found.version) {
    found.reasons.push_back(kVersionUnansweredCause);
  } else if (image == nullptr) {
    found.reasons.push_back(unknownFirmwareCause(*found.version));
  } else {
    checkImage(root, image, found);
  }
  keyReason();
  return found;
}

void printFindings(const CheckFindings& found, std::ostream& out) {
  out << "current: " << (found.current ? std::to_string(*found.current) + " mA" : std::string("not read"))
      << '\n';
  if (!found.version) {
    out << "firmware version: not read\n";
  } else if (!found.image) {
    out << "firmware version: " << host::hexWord(*found.version) << ", no image for it\n";
  } else {
    out << "firmware version: " << host::hexWord(*found.version) << ", image " << *found.image << " ("
        << host::printable(*found.imagePath) << "): " << (found.imageProblem ? "not usable" : "present")
        << '\n';
  }
  if (found.imageSha256) {
    out << "image sha256: " << *found.imageSha256 << ", "
        << (!found.imageListed   ? "no " + host::toUtf8(DFI_CHECKSUMS) + " to check it against"
            : *found.imageListed ? "as " + host::toUtf8(DFI_CHECKSUMS) + " lists it"
                                 : "not as " + host::toUtf8(DFI_CHECKSUMS) + " lists it")
        << '\n';
  }
  out << "impedance track: "
      << (!found.impedanceTrackRunning   ? "not read"
          : *found.impedanceTrackRunning ? "running"
                                         : "not running")
      << '\n';
  if (found.romMode) {
    out << "rom mode: "
        << (*found.romMode ? "yes, the gauge answers only at its ROM-mode address 0x0b (0x16)" : "no")
        << '\n';
    if (*found.romMode) out << "interrupted updates recorded: " << found.pendingRecords << '\n';
  }
  printPendingRecords(found.records, out);
  if (found.resume) out << "resume: " << host::printable(*found.resume) << '\n';
  out << "full-access key: " << (found.keySet ? "set" : "not set") << '\n';
  if (found.resumes())
    out << "check: an update can start now; it will resume the interrupted one\n";
  else if (found.canStart())
    out << "check: an update can start now\n";
  for (const auto& reason : found.reasons)
    out << "check: no update can start: " << host::printable(reason) << '\n';
  out << std::flush;
}

nlohmann::ordered_json findingsJson(const CheckFindings& found) {
  using Json = nlohmann::ordered_json;
  const auto orNull = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
  return {
      {"can_start", found.canStart()},
      {"resumes", found.resumes()},
      {"reasons", found.reasons},
      {"current_mA", orNull(found.current)},
      {"image_usable", found.image ? Json(!found.imageProblem) : Json(nullptr)},
      {"image_listed", orNull(found.imageListed)},
      {"impedance_track_running", orNull(found.impedanceTrackRunning)},
      {"rom_mode", orNull(found.romMode)},
      {"interrupted_updates_recorded", found.pendingRecords},
      {"resume", orNull(found.resume)},
      {"full_access_key_set", found.keySet},
  };
}

namespace {

std::string reasonsText(const CheckFindings& found) {
  std::string reasons;
  for (const auto& reason : found.reasons) reasons += (reasons.empty() ? "" : "; ") + reason;
  return reasons;
}

UpdateRecord checkRecord(const CheckFindings& found, UpdateRecord base) {
  UpdateRecord record = std::move(base);
  record.event = "check";
  record.firmware = found.version;
  if (found.image) record.image = found.image->substr(found.image->rfind('\\') + 1);
  record.sha256 = found.imageSha256;
  record.outcome = found.canStart() ? "can-start" : "cannot-start: " + reasonsText(found);
  record.succeeded = found.canStart();
  return record;
}

}  // namespace

int runCheck(Station& run, std::ostream& out, std::ostream& err) {
  const Options& options = run.options();
  Console console(out, false);
  ConsolePresenter presenter(console);
  host::HeadlessRenderer headless(run.clock());
  // No key: a look sends none.
  drivers::I2cDriver driver(run.backend());
  const WiredLogic logic = run.wire(driver, presenter, headless, false);
  RunDocument report;
  report.started = std::chrono::system_clock::now();
  const auto started = run.clock().now();
  CheckFindings findings =
      checkGauge(run.backend(), run.root(), options.key.has_value(), options.romModeFirmware);
  for (auto& problem : deviceFolderProblems(run.root(), findings.recordNeeded))
    findings.reasons.push_back(std::move(problem));
  UpdateRecord record = checkRecord(findings, baseRecord(options.bus, options.scripted()));
  record.duration = run.clock().now() - started;
  report.ended = std::chrono::system_clock::now();
  report.clockTime = record.duration;
  sendToSystemLog(SystemLog(options.syslogSocket), record, err);
  run.tellLostState(err);
  printFindings(findings, out);
  Verdict verdict = verdictOf(RunFacts{
      OperatorEnd::Checked, findings.canStart() ? std::nullopt : std::optional(reasonsText(findings))});
  Ending& end = verdict.end;
  end.outputIncomplete = !run.outputsWhole(out, err);
  if (run.report()) {
    report.outcome = verdict.name;
    report.exitStatus = exitStatusOf(end);
    report.cause = verdict.cause;
    if (findings.imagePath) report.image = *findings.imagePath;
    report.pendingRecords = findings.records;
    report.record = std::move(record);
    if (const auto written = run.report()->write(runDocumentText(report, findingsJson(findings), run.root()));
        !written) {
      tell(err, written.error().line);
      end.outputIncomplete = true;
    }
  }
  return exitStatusOf(end);
}

}  // namespace app
