#pragma once

#include <optional>
#include <string>

#include "platform/host/device_root.h"
#include "update/update.h"

namespace app {

// Why the Download DFI command `run` records did not succeed, in one phrase ("the gauge refused
// data flash row 5"); null where the record knows no more than its first error box says.
// `gaugeAnswered`: whether any transfer of the run went through; `unplugged`: whether the adapter
// was pulled during it; `root` is the device root, for the path of a missing image.
std::optional<std::string> failureCause(const DfiRunRecord& run, bool gaugeAnswered, host::DeviceRoot& root,
                                        bool unplugged = false);

// The phrases an update's outcome and --check both give for what keeps an update from starting.
// Why a gauge found in ROM mode was not resumed from the journal.
extern const std::string kNothingToResumeCause;
extern const std::string kResumeUnknownCause;
// Why --rom-mode-firmware was refused: the gauge answered at its normal address.
extern const char* const kNotInRomModeCause;
// Why a run that needs the journal stopped: `problem` (journalFolderProblem) stands in its way.
std::string journalUnusableCause(const std::string& problem);
// Why --rom-mode-firmware was refused: the journal's records all name `journalVersion`.
std::string journalNamesOtherCause(unsigned journalVersion);
// Why a resumed battery is not updated: it answered another firmware, or none, once out of ROM mode.
std::string unprovenCause(const DfiRunRecord& run, host::DeviceRoot& root);
extern const char* const kNoKeyCause;
extern const char* const kVersionUnansweredCause;
extern const char* const kCurrentUnansweredCause;
// "the charging current was 415 mA, not 0 to 59 mA"; `now` says "is" for a reading just made.
std::string currentRefusedCause(int current, bool now);
// "0 to 59 mA": the currents the gate lets an update start at.
std::string allowedCurrentText();
std::string unknownFirmwareCause(unsigned version);
// "the image \\DFI\\X (ROOT/DFI/X)": its device path, and where it stands on this machine.
std::string imageText(host::DeviceRoot& root, LPCWSTR image);
std::string imageMissingCause(host::DeviceRoot& root, LPCWSTR image);
// `size`, when known, is what the file holds.
std::string imageShortCause(host::DeviceRoot& root, LPCWSTR image, std::optional<long long> size);
std::string imageUnlistedCause(host::DeviceRoot& root, LPCWSTR image);

}  // namespace app
