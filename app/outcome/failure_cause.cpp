#include "app/outcome/failure_cause.h"

#include <string_view>

#include "app/check/device_folder_check.h"
#include "app/device_paths.h"
#include "platform/host/text.h"
#include "platform/linux/posix_io.h"
#include "ui/update_dialog.h"

namespace app {

namespace {

// "neither 0x2701 nor 0x3001": the firmware versions the tool has an image for.
std::string neitherKnownFirmware() {
  std::string known;
  // Only the first entry finds `known` empty and gets "neither"; each later one adds a "nor", so
  // the phrase grows with the table.
  for (const DfiImageOfFirmware& image : DFI_IMAGES)
    known += (known.empty() ? "neither " : " nor ") + host::hexWord(image.version);
  return known;
}

}  // namespace

std::string imageText(host::DeviceRoot& root, LPCWSTR image) {
  if (image == nullptr) return "the image";
  return "the image " + host::toUtf8(image) + " (" + root.hostPath(image).string() + ")";
}

const std::string kNothingToResumeCause = "the gauge is in ROM mode and no entry of " + journalFolderText() +
                                          " stands for it; if its firmware version is known, name it with "
                                          "--rom-mode-firmware";
const std::string kResumeUnknownCause = "the gauge is in ROM mode and the entries of " + journalFolderText() +
                                        " do not all name one firmware version; name the battery's firmware "
                                        "with --rom-mode-firmware";
const char* const kNotInRomModeCause =
    "--rom-mode-firmware is for a battery in ROM mode, and the gauge answers at its normal address";
const char* const kNoKeyCause = "no full-access key is set";
const char* const kVersionUnansweredCause = "the gauge did not answer the firmware version query";
const char* const kCurrentUnansweredCause = "the gauge did not answer the charging-current reading";

std::string allowedCurrentText() { return "0 to " + std::to_string(DOWNLOAD_CURRENT_LIMIT_MA - 1) + " mA"; }

std::string currentRefusedCause(int current, bool now) {
  return std::string("the charging current ") + (now ? "is " : "was ") + std::to_string(current) +
         " mA, not " + allowedCurrentText();
}

std::string unknownFirmwareCause(unsigned version) {
  return "the gauge reported firmware version " + host::hexWord(version) + ", which is " +
         neitherKnownFirmware();
}

std::string imageMissingCause(host::DeviceRoot& root, LPCWSTR image) {
  return imageText(root, image) + " is missing";
}

std::string imageShortCause(host::DeviceRoot& root, LPCWSTR image, std::optional<long long> size) {
  const std::string least = std::to_string(DATA_FLASH_SIZE);
  return imageText(root, image) + (size ? " holds " + std::to_string(*size) + " bytes, fewer than " + least
                                        : " holds fewer than " + least + " bytes");
}

std::string imageUnlistedCause(host::DeviceRoot& root, LPCWSTR image) {
  return imageText(root, image) + " does not match " + host::toUtf8(DFI_CHECKSUMS);
}

std::string journalUnusableCause(const std::string& problem) {
  return problem +
         ": no record of an interrupted update can be read or made there, so nothing was sent; make it a "
         "folder again, with the records it held, and run again";
}

std::string journalNamesOtherCause(unsigned journalVersion) {
  return "the gauge is in ROM mode and every record in " + journalFolderText() + " names firmware " +
         host::hexWord(journalVersion) +
         ", not the one --rom-mode-firmware names: run again without --rom-mode-firmware to resume the "
         "battery as its record says";
}

std::string unprovenCause(const DfiRunRecord& run, host::DeviceRoot& root) {
  const std::string written =
      imageText(root, run.imagePath) + ", for firmware " + host::hexWord(run.firmwareVersion);
  if (run.outcome == DFI_OUTCOME_OTHER_FIRMWARE)
    return "the battery answered firmware version " + host::hexWord(run.provenVersion) +
           " once out of ROM mode, but " + written +
           ", was written: it is not updated, and the next run programs its own image";
  return "the gauge did not answer its firmware version once out of ROM mode, after " + written +
         ", was written: nothing shows which firmware the battery runs, and its record stays";
}

namespace {

std::string unpluggedCause(const DfiRunRecord& run) {
  const std::string pulled = "the adapter was unplugged during the update, ";
  if (run.romModeLeft) return pulled + "after the battery left ROM mode: plug it in again and run the tool";
  if (run.romModeAsked || run.resumed)
    return pulled + "and the battery may be in ROM mode: plug it in again and run the tool, which resumes it";
  return pulled +
         "before the ROM-mode subcommand: the battery is in its normal mode; plug it in again and "
         "run the tool";
}

}  // namespace

std::optional<std::string> failureCause(const DfiRunRecord& run, bool gaugeAnswered, host::DeviceRoot& root,
                                        bool unplugged) {
  if (!gaugeAnswered) return "the gauge never answered";
  if (unplugged || run.driverGone) return unpluggedCause(run);
  // What stands in the way is said before any advice to name a firmware.
  const bool journalNeeded = run.stop == DFI_STOP_NOTHING_TO_RESUME || run.stop == DFI_STOP_RESUME_UNKNOWN ||
                             run.stop == DFI_STOP_NO_JOURNAL;
  if (journalNeeded) {
    if (const auto problem = journalFolderProblem(root)) return journalUnusableCause(*problem);
  }
  switch (run.stop) {
    case DFI_STOP_CURRENT_TOO_HIGH:
      return currentRefusedCause(run.current, false);
    case DFI_STOP_CURRENT_NOT_READ:
      return kCurrentUnansweredCause;
    case DFI_STOP_NO_KEY:
      return kNoKeyCause;
    case DFI_STOP_NOTHING_TO_RESUME:
      return kNothingToResumeCause;
    case DFI_STOP_RESUME_UNKNOWN:
      return kResumeUnknownCause;
    case DFI_STOP_NOT_IN_ROM_MODE:
      return kNotInRomModeCause;
    case DFI_STOP_JOURNAL_NAMES_OTHER:
      return journalNamesOtherCause(run.journalVersion);
    case DFI_STOP_WRONG_FIRMWARE:
      return run.versionRead ? unknownFirmwareCause(run.firmwareVersion) : kVersionUnansweredCause;
    case DFI_STOP_IMAGE_MISSING:
      return imageMissingCause(root, run.imagePath);
    case DFI_STOP_IMAGE_INCOMPLETE:
      return imageShortCause(root, run.imagePath, std::nullopt);
    case DFI_STOP_IMAGE_UNLISTED:
      return imageUnlistedCause(root, run.imagePath);
    case DFI_STOP_NO_JOURNAL:
      return "the record of the update could not be made in " + journalFolderText();
    default:
      break;
  }
  if (run.recordNotPlaced)
    return "the record of the update could not be put in place in " + journalFolderText() +
           ", so the ROM-mode subcommand was not sent";
  // A gauge that took the subcommand and never answered in ROM mode refused the key; one that did
  // not take it went silent.
  if (run.romModeAsked && !run.romModeAnswered && run.romModeAcknowledged)
    return "the gauge never answered in ROM mode after the full-access key (the key is probably wrong)";
  if (run.romModeAsked && !run.romModeAnswered)
    return "the gauge stopped answering at the ROM-mode subcommand (it lost contact, or the cable was "
           "pulled)";
  if (run.eraseRefusals > 0)
    return "the gauge refused the erase of its data flash " + std::to_string(run.eraseRefusals) + " times";
  if (run.rowRefused) return "the gauge refused data flash row " + std::to_string(run.refusedRow);
  if (run.outcome == DFI_OUTCOME_OTHER_FIRMWARE || run.outcome == DFI_OUTCOME_FIRMWARE_UNANSWERED)
    return unprovenCause(run, root);
  if (run.outcome == DFI_OUTCOME_IT_ENABLE_FAIL && !run.confirmationAnswered)
    return "the gauge stopped answering after the ROM-mode exit, so Impedance Track could not be confirmed";
  if (run.outcome == DFI_OUTCOME_IT_ENABLE_FAIL) return "Impedance Track did not start after the update";
  return std::nullopt;
}

}  // namespace app
