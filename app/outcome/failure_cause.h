#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "update/update.h"

namespace app {

// Why the Download DFI command `run` records did not succeed, in one phrase ("the gauge refused
// data flash row 5"); null where the record knows no more than its first error box says.
// `gaugeAnswered`: whether any transfer of the run went through; `root` is the device root, for
// the path of a missing image.
std::optional<std::string> failureCause(const DfiRunRecord& run, bool gaugeAnswered,
                                        const std::filesystem::path& root);

// Why a gauge found in ROM mode was not resumed from the journal, as the update and the check say it.
extern const char* const kNothingToResumeCause;
extern const char* const kResumeUnknownCause;
// Why --rom-mode-firmware was refused: the gauge answered at its normal address.
extern const char* const kNotInRomModeCause;

// "neither 0x2701 nor 0x3001": the firmware versions the tool has an image for.
std::string neitherKnownFirmware();

}  // namespace app
