// Why an update failed is read from the logic's record of the command, never from a box's text.
#include "app/outcome/failure_cause.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/temp_dir.h"
#include "ui/update_dialog.h"

namespace {

struct Case {
  const char* name;
  std::function<void(DfiRunRecord&)> recorded;
  std::optional<std::string> cause;
  bool answered = true;
  bool unplugged = false;
};

TEST(FailureCause, EachRecordedStopHasItsOwnPhrase) {
  // The image's path is where the device finds it: its name in another case here.
  const test::TempDir folder;
  std::filesystem::create_directory(folder.path() / "dfi");
  std::ofstream(folder.path() / "dfi" / "qov_r5_fw130_mp.dfi") << "short";
  host::DeviceRoot root(folder.path());
  const std::string image = "the image \\DFI\\QOV_R5_FW130_MP.dfi (" +
                            (folder.path() / "dfi" / "qov_r5_fw130_mp.dfi").string() + ")";
  const auto stoppedBy = [](DfiRefusal box, LPCWSTR path = nullptr) {
    return [box, path](DfiRunRecord& run) {
      run.started = TRUE;
      run.firstError = box.text;
      run.stop = box.stop;
      run.imagePath = path;
    };
  };
  const std::vector<Case> cases = {
      {"nothing answered", stoppedBy({CURRENT_NOT_READ_TEXT, DFI_STOP_CURRENT_NOT_READ}),
       "the gauge never answered", false},
      {"current too high",
       [](DfiRunRecord& run) {
         run.currentRead = TRUE;
         run.current = -20;
         run.firstError = CURRENT_TOO_HIGH_TEXT;
         run.stop = DFI_STOP_CURRENT_TOO_HIGH;
       },
       "the charging current was -20 mA, not 0 to 59 mA"},
      {"current not read", stoppedBy({CURRENT_NOT_READ_TEXT, DFI_STOP_CURRENT_NOT_READ}),
       "the gauge did not answer the charging-current reading"},
      {"no key", stoppedBy({DFI_NO_KEY_TEXT, DFI_STOP_NO_KEY}), "no full-access key is set"},
      {"nothing to resume", stoppedBy({DFI_NOTHING_TO_RESUME_TEXT, DFI_STOP_NOTHING_TO_RESUME}),
       app::kNothingToResumeCause},
      {"records disagree", stoppedBy({DFI_RESUME_UNKNOWN_TEXT, DFI_STOP_RESUME_UNKNOWN}),
       app::kResumeUnknownCause},
      {"named firmware for a gauge not in ROM mode",
       stoppedBy({DFI_NOT_IN_ROM_MODE_TEXT, DFI_STOP_NOT_IN_ROM_MODE}), app::kNotInRomModeCause},
      {"version not answered", stoppedBy({DFI_WRONG_FIRMWARE_TEXT, DFI_STOP_WRONG_FIRMWARE}),
       "the gauge did not answer the firmware version query"},
      {"unknown version",
       [](DfiRunRecord& run) {
         run.versionRead = TRUE;
         run.firmwareVersion = 0x0101;
         run.firstError = DFI_WRONG_FIRMWARE_TEXT;
         run.stop = DFI_STOP_WRONG_FIRMWARE;
       },
       "the gauge reported firmware version 0x0101, which is neither 0x2701 nor 0x3001"},
      {"image missing", stoppedBy({DFI_IMAGE_MISSING_TEXT, DFI_STOP_IMAGE_MISSING}, DFI_IMAGE_FW130),
       image + " is missing"},
      {"image short", stoppedBy({DFI_IMAGE_INCOMPLETE_TEXT, DFI_STOP_IMAGE_INCOMPLETE}, DFI_IMAGE_FW130),
       image + " holds fewer than 1024 bytes"},
      {"image unlisted", stoppedBy({DFI_IMAGE_UNLISTED_TEXT, DFI_STOP_IMAGE_UNLISTED}, DFI_IMAGE_FW130),
       image + " does not match \\DFI\\SHA256SUMS"},
      {"no journal", stoppedBy({DFI_NO_JOURNAL_TEXT, DFI_STOP_NO_JOURNAL}),
       "the record of the update could not be made in \\DFI\\Interrupted\\"},
      {"record not in place",
       [](DfiRunRecord& run) {
         run.recordNotPlaced = TRUE;
         run.eraseRefusals = 0;
       },
       "the record of the update could not be put in place in \\DFI\\Interrupted\\, so the ROM-mode "
       "subcommand "
       "was not sent"},
      {"wrong key: the subcommand taken, ROM mode never",
       [](DfiRunRecord& run) { run.romModeAsked = run.romModeAcknowledged = TRUE; },
       "the gauge never answered in ROM mode after the full-access key (the key is probably wrong)"},
      {"silent from the subcommand on", [](DfiRunRecord& run) { run.romModeAsked = TRUE; },
       "the gauge stopped answering at the ROM-mode subcommand (it lost contact, or the cable was pulled)"},
      {"the driver gone before the subcommand", [](DfiRunRecord& run) { run.driverGone = TRUE; },
       "the adapter was unplugged during the update, before the ROM-mode subcommand: the battery is in its "
       "normal mode; plug it in again and run the tool"},
      {"pulled in ROM mode", [](DfiRunRecord& run) { run.romModeAsked = run.romModeAcknowledged = TRUE; },
       "the adapter was unplugged during the update, and the battery may be in ROM mode: plug it in again "
       "and "
       "run the tool, which resumes it",
       true, true},
      {"pulled after the exit",
       [](DfiRunRecord& run) {
         run.romModeAsked = run.romModeAnswered = run.romModeLeft = TRUE;
         run.outcome = DFI_OUTCOME_IT_ENABLE_FAIL;
       },
       "the adapter was unplugged during the update, after the battery left ROM mode: plug it in again and "
       "run "
       "the tool",
       true, true},
      {"erase refused",
       [](DfiRunRecord& run) {
         run.romModeAsked = run.romModeAnswered = TRUE;
         run.eraseRefusals = 3;
       },
       "the gauge refused the erase of its data flash 3 times"},
      {"row refused",
       [](DfiRunRecord& run) {
         run.romModeAsked = run.romModeAnswered = run.rowRefused = TRUE;
         run.refusedRow = 5;
       },
       "the gauge refused data flash row 5"},
      {"impedance track",
       [](DfiRunRecord& run) {
         run.outcome = DFI_OUTCOME_IT_ENABLE_FAIL;
         run.confirmationAnswered = TRUE;
       },
       "Impedance Track did not start after the update"},
      {"silent at the confirmation", [](DfiRunRecord& run) { run.outcome = DFI_OUTCOME_IT_ENABLE_FAIL; },
       "the gauge stopped answering after the ROM-mode exit, so Impedance Track could not be confirmed"},
      // A box the host has no phrase for is said as it stands, by the record's outcome.
      {"marker left", stoppedBy({u" Can't remove old marker file ", DFI_STOP_OLD_MARKER_LEFT}), std::nullopt},
  };
  for (const Case& c : cases) {
    DfiRunRecord run{};
    c.recorded(run);
    EXPECT_EQ(app::failureCause(run, c.answered, root, c.unplugged), c.cause) << c.name;
  }
}

}  // namespace
