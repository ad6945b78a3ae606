/*
 * Puts into words why a Download DFI command failed, from the record that command left. The checks
 * run in a fixed order and the first match wins: a gauge that never answered, then the text of the
 * first error shown, then the flags and counts of single steps. Errors are recognised by comparing
 * their text with the message constants, so those constants also serve as identifiers here.
 */
#include "app/outcome/failure_cause.h"

#include <algorithm>
#include <string_view>

#include "platform/host/posix_io.h"
#include "platform/host/text.h"
#include "ui/update_dialog.h"

namespace app {

namespace {

// The image's device path and where it was looked for on this machine.
std::string imageText(LPCWSTR image, const std::filesystem::path& root) {
  if (image == nullptr) return "the image";
  const std::string device = host::toUtf8(image);
  // The leading backslash is dropped because joining an absolute path to `root` would discard the
  // root. With root /r, \DFI\a.bin becomes DFI/a.bin and then /r/DFI/a.bin.
  std::string relative = device.substr(1);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return "the image " + device + " (" + (root / relative).string() + ")";
}

}  // namespace

const char* const kNothingToResumeCause =
    "the gauge is in ROM mode and no entry of \\DFI\\Interrupted\\ stands for it; if its firmware "
    "version is known, name it with --rom-mode-firmware";
const char* const kResumeUnknownCause =
    "the gauge is in ROM mode and the entries of \\DFI\\Interrupted\\ do not all name one firmware "
    "version; name the battery's firmware with --rom-mode-firmware";
const char* const kNotInRomModeCause =
    "--rom-mode-firmware is for a battery in ROM mode, and the gauge answers at its normal address";

std::string neitherKnownFirmware() {
  std::string known;
  // Only the first entry finds `known` empty and gets "neither"; each later one adds a "nor", so
  // the phrase grows with the table.
  for (const DfiImageOfFirmware& image : DFI_IMAGES)
    known += (known.empty() ? "neither " : " nor ") + host::hexWord(image.version);
  return known;
}

std::optional<std::string> failureCause(const DfiRunRecord& run, bool gaugeAnswered,
                                        const std::filesystem::path& root) {
  // Compares characters, not pointers, so equal texts at different addresses match. The null test
  // comes first because a string view cannot be made from a null pointer.
  const auto stoppedBy = [&run](LPCWSTR text) {
    return run.firstError != nullptr && std::u16string_view(run.firstError) == text;
  };
  if (!gaugeAnswered) return "the gauge never answered";
  // The limit itself is already too high, so the range in the message ends one below it: a limit
  // of 100 would read "not 0 to 99 mA".
  if (stoppedBy(CURRENT_TOO_HIGH_TEXT))
    return "the charging current was " + std::to_string(run.current) + " mA, not 0 to " +
           std::to_string(DOWNLOAD_CURRENT_LIMIT_MA - 1) + " mA";
  if (stoppedBy(CURRENT_NOT_READ_TEXT)) return "the gauge did not answer the charging-current reading";
  if (stoppedBy(DFI_NO_KEY_TEXT)) return "no full-access key is set";
  if (stoppedBy(DFI_NOTHING_TO_RESUME_TEXT)) return kNothingToResumeCause;
  if (stoppedBy(DFI_RESUME_UNKNOWN_TEXT)) return kResumeUnknownCause;
  if (stoppedBy(DFI_NOT_IN_ROM_MODE_TEXT)) return kNotInRomModeCause;
  if (stoppedBy(DFI_WRONG_FIRMWARE_TEXT)) {
    // One error text covers two cases. The version number is quoted only if it was read; otherwise
    // the message says the query went unanswered.
    if (!run.versionRead) return "the gauge did not answer the firmware version query";
    return "the gauge reported firmware version " + host::hexWord(run.firmwareVersion) + ", which is " +
           neitherKnownFirmware();
  }
  if (stoppedBy(DFI_IMAGE_MISSING_TEXT)) return imageText(run.imagePath, root) + " is missing";
  if (stoppedBy(DFI_IMAGE_INCOMPLETE_TEXT))
    return imageText(run.imagePath, root) + " holds fewer than " + std::to_string(DATA_FLASH_SIZE) + " bytes";
  if (stoppedBy(DFI_IMAGE_UNLISTED_TEXT))
    return imageText(run.imagePath, root) + " does not match \\DFI\\SHA256SUMS";
  if (stoppedBy(DFI_NO_JOURNAL_TEXT))
    return "the record of the update could not be made in \\DFI\\Interrupted\\";
  // From here on the record's own flags decide, whatever the first error text was.
  if (run.recordNotPlaced)
    return "the record of the update could not be put in place in \\DFI\\Interrupted\\, so the ROM-mode "
           "subcommand was not sent";
  // Both flags are needed: without the first, a run that stopped before asking for ROM mode would
  // be blamed on the key.
  if (run.romModeAsked && !run.romModeAnswered)
    return "the gauge never answered in ROM mode after the full-access key (the key is probably wrong)";
  if (run.eraseRefusals > 0)
    return "the gauge refused the erase of its data flash " + std::to_string(run.eraseRefusals) + " times";
  if (run.rowRefused) return "the gauge refused data flash row " + std::to_string(run.refusedRow);
  // Tested last, so a refused erase or row is named in preference to Impedance Track not starting.
  if (run.outcome == DFI_OUTCOME_IT_ENABLE_FAIL) return "Impedance Track did not start after the update";
  return std::nullopt;
}

}  // namespace app
