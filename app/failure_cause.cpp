/*
 * Turns a failed run into one phrase by testing possible causes in a fixed order and returning the
 * first that fits. Silence of the gauge comes first, then causes tied to a box's exact text, then
 * what the transfers recorded about ROM mode, erases and rows, and last the Impedance Track box.
 * The facts fill in numbers a box leaves out, such as the current or the firmware version.
 */
#include "app/failure_cause.h"

#include <algorithm>
#include <cstdio>

#include "gauge/gauge.h"
#include "platform/host/text.h"
#include "update/update.h"

namespace app {

namespace {

std::string hex(unsigned value) {
  // Room for 0x, four digits and the terminating null, 7 characters in all, which is enough for a
  // 16-bit value such as 0x0127.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// The image's device path and where it was looked for on this machine.
std::string imageText(const GaugeFacts& facts, const std::filesystem::path& root) {
  // An unset version compares unequal to both constants, so it ends in the generic phrase just as
  // an unknown version does.
  const char16_t* image = facts.version == FW_VERSION_127   ? DFI_IMAGE_FW127
                          : facts.version == FW_VERSION_130 ? DFI_IMAGE_FW130
                                                            : nullptr;
  if (image == nullptr) return "the image";
  std::string device = host::toUtf8(image);
  // The first character is dropped so that the rest is a relative path: joining root with "/x"
  // would discard root and yield "/x".
  std::string relative = device.substr(1);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return "the image " + device + " (" + (root / relative).string() + ")";
}

}  // namespace

std::optional<std::string> failureCause(const GaugeFacts& facts,
                                        const std::vector<host::MessageBoxRequest>& boxes,
                                        const std::filesystem::path& root) {
  // The whole text must match, spaces included, so a box reworded elsewhere is no longer
  // recognised here and its cause is lost.
  const auto shown = [&boxes](std::u16string_view text) {
    return std::any_of(boxes.begin(), boxes.end(), [text](const auto& box) { return box.text == text; });
  };
  if (!facts.answered) return "the gauge never answered";
  if (shown(u"Charging current > 60 mA or  at discharge state") && facts.current)
    return "the charging current was " + std::to_string(*facts.current) + " mA, not 0 to 59 mA";
  if (shown(u"Can't read charging current")) return "the gauge did not answer the charging-current reading";
  if (shown(u" Full-access key is not set ")) return "no full-access key is set";
  if (shown(u" Gauge is in ROM mode, no DFI to resume "))
    return "the gauge is in ROM mode and no interrupted update is recorded to resume";
  if (shown(u" Gauge is in ROM mode, DFI to resume unknown "))
    return "the gauge is in ROM mode and the recorded interrupted updates are of different firmware versions";
  if (shown(u" This is not correct FW ")) {
    if (!facts.version) return "the gauge did not answer the firmware version query";
    return "the gauge reported firmware version " + hex(*facts.version) + ", which is neither " +
           hex(FW_VERSION_127) + " nor " + hex(FW_VERSION_130);
  }
  if (shown(u" Can't find DFI file... ")) return imageText(facts, root) + " is missing";
  if (shown(u" DFI file is incomplete ")) return imageText(facts, root) + " holds fewer than 1024 bytes";
  if (shown(u" DFI file does not match SHA256SUMS "))
    return imageText(facts, root) + " does not match \\DFI\\SHA256SUMS";
  if (shown(u" Can't write DFI journal "))
    return "the record of the update could not be made in \\DFI\\Interrupted\\";
  if (facts.romModeAsked && !facts.romModeAnswered)
    return "the gauge never answered in ROM mode after the full-access key (the key is probably wrong)";
  if (facts.eraseRefusals > 0)
    return "the gauge refused the erase of its data flash " + std::to_string(facts.eraseRefusals) + " times";
  // Row 0 is a valid row; the optional tells its refusal from no refusal at all.
  if (facts.refusedRow) return "the gauge refused data flash row " + std::to_string(*facts.refusedRow);
  if (shown(u" IT Enable FAIL! ")) return "Impedance Track did not start after the update";
  return std::nullopt;
}

}  // namespace app
