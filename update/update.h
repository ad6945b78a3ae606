#pragma once

#include "gauge/gauge.h"
#include "platform/platform.h"

// The image files, one per firmware version the tool knows.
constexpr LPCWSTR DFI_IMAGE_FW127 = u"\\DFI\\QOV_R5_FW127_DV3.dfi";
constexpr LPCWSTR DFI_IMAGE_FW130 = u"\\DFI\\QOV_R5_FW130_MP.dfi";

struct DfiImageOfFirmware {
  DWORD version;
  LPCWSTR image;
};
constexpr DfiImageOfFirmware DFI_IMAGES[] = {{FW_VERSION_127, DFI_IMAGE_FW127},
                                             {FW_VERSION_130, DFI_IMAGE_FW130}};

// The image a run programs for a firmware version; null for a version the tool has none for.
constexpr LPCWSTR ImageForVersion(DWORD version) {
  for (const DfiImageOfFirmware& known : DFI_IMAGES) {
    if (known.version == version) return known.image;
  }
  return nullptr;
}

// Empty files that record the outcome of the last programming run.
constexpr LPCWSTR DFI_MARKER_OK = u"\\DFI\\OK_DFI_Download.txt";
constexpr LPCWSTR DFI_MARKER_NG = u"\\DFI\\NG_DFI_Download.txt";
// Where present, lists the digest each image must have.
constexpr LPCWSTR DFI_CHECKSUMS = u"\\DFI\\SHA256SUMS";

// What the confirmation tells: IT running after the first enable, after the second, or not at all.
constexpr LPCWSTR DFI_SUCCESS_TEXT = u"Battery DFI update success !";
constexpr LPCWSTR DFI_SUCCESS_SECOND_ENABLE_TEXT = u"Battery DFI update success !!";
constexpr LPCWSTR IT_ENABLE_FAIL_TEXT = u" IT Enable FAIL! ";
// The errors that stop a programming run before its data flash is touched, named for the host's
// record of why.
constexpr LPCWSTR DFI_NO_KEY_TEXT = u" Full-access key is not set ";
constexpr LPCWSTR DFI_WRONG_FIRMWARE_TEXT = u" This is not correct FW ";
constexpr LPCWSTR DFI_IMAGE_MISSING_TEXT = u" Can't find DFI file... ";
constexpr LPCWSTR DFI_IMAGE_INCOMPLETE_TEXT = u" DFI file is incomplete ";
constexpr LPCWSTR DFI_IMAGE_UNLISTED_TEXT = u" DFI file does not match SHA256SUMS ";
constexpr LPCWSTR DFI_NO_JOURNAL_TEXT = u" Can't write DFI journal ";
constexpr LPCWSTR DFI_NOTHING_TO_RESUME_TEXT = u" Gauge is in ROM mode, no DFI to resume ";
constexpr LPCWSTR DFI_RESUME_UNKNOWN_TEXT = u" Gauge is in ROM mode, DFI to resume unknown ";
constexpr LPCWSTR DFI_NOT_IN_ROM_MODE_TEXT = u" Gauge is not in ROM mode ";
constexpr LPCWSTR DFI_JOURNAL_NAMES_OTHER_TEXT = u" Gauge is in ROM mode, journal names other FW ";
// What it tells when a battery programmed without its own version answer shows, once out of ROM
// mode, another firmware than the image was for, or none.
constexpr LPCWSTR DFI_OTHER_FIRMWARE_TEXT = u" Gauge runs other FW, download again ";
constexpr LPCWSTR DFI_FIRMWARE_UNANSWERED_TEXT = u" Gauge did not answer its FW after DFI ";
// What it tells when no OK marker of this run's speaks for the programming.
constexpr LPCWSTR DFI_NOT_PROGRAMMED_TEXT = u"DFI Downdload failed!\r\nPlease download again!";

constexpr int IMAGE_DIGEST_SIZE = 32;

// How the confirmation ended a programming run; none when a held signal skipped it.
enum DfiOutcome {
  DFI_OUTCOME_NONE,
  DFI_OUTCOME_NOT_PROGRAMMED,
  DFI_OUTCOME_SUCCESS,
  DFI_OUTCOME_SUCCESS_SECOND_ENABLE,
  DFI_OUTCOME_IT_ENABLE_FAIL,
  DFI_OUTCOME_OTHER_FIRMWARE,
  DFI_OUTCOME_FIRMWARE_UNANSWERED,
};

// What stopped a Download DFI command: the kind of the first error box it showed, recorded by the
// logic beside the box, so the host never reads it back from the box's text.
enum DfiStop {
  DFI_STOP_NONE,
  DFI_STOP_CURRENT_NOT_READ,
  DFI_STOP_CURRENT_TOO_HIGH,
  DFI_STOP_OLD_MARKER_LEFT,
  DFI_STOP_NO_KEY,
  DFI_STOP_NOT_IN_ROM_MODE,
  DFI_STOP_JOURNAL_NAMES_OTHER,
  DFI_STOP_NOTHING_TO_RESUME,
  DFI_STOP_RESUME_UNKNOWN,
  DFI_STOP_WRONG_FIRMWARE,
  DFI_STOP_IMAGE_MISSING,
  DFI_STOP_IMAGE_UNLISTED,
  DFI_STOP_IMAGE_INCOMPLETE,
  DFI_STOP_NO_JOURNAL,
  DFI_STOP_ERASE_FAILED,
  DFI_STOP_ROW_NOT_WRITTEN,
  DFI_STOP_MARKER_NOT_MADE,
  DFI_STOP_DOWNLOAD_FAILED,
  DFI_STOP_OTHER_FIRMWARE,
  DFI_STOP_FIRMWARE_UNANSWERED,
};

// A box that stops the command, with its kind; a null text stops nothing.
struct DfiRefusal {
  LPCWSTR text;
  DfiStop stop;
};
constexpr DfiRefusal DFI_NO_REFUSAL = {nullptr, DFI_STOP_NONE};

// What the Download DFI command in progress has learnt, for the host's record of the update.
struct DfiRunRecord {
  BOOL currentRead;                     // the gate's reading of the charging current was delivered
  int current;                          // what it read, in mA
  BOOL started;                         // the gate let DownloadDFI run
  BOOL versionRead;                     // the gauge answered the firmware version query
  DWORD firmwareVersion;                // the gauge's version answer (a resume's: its record's); 0 for none
  LPCWSTR imagePath;                    // the image chosen by it; null for none
  BOOL digestKnown;                     // the image file was read and hashed to its end
  BYTE imageDigest[IMAGE_DIGEST_SIZE];  // SHA-256 over the whole image file
  DfiOutcome outcome;                   // what the confirmation told
  LPCWSTR firstError;                   // the first error box the command showed; null for none
  DfiStop stop;                         // what that box stopped it for
  BOOL romModeAsked;                    // the ROM-mode subcommand was sent after the key
  BOOL romModeAnswered;                 // the gauge answered at its ROM-mode address
  int eraseRefusals;                    // erases whose status the gauge answered with a refusal
  BOOL rowRefused;                      // the gauge answered a row's status with a refusal
  int refusedRow;                       // the first such row
  BOOL recordNotPlaced;                 // the journal record could not be put in place: no subcommand
  BOOL driverGone;                      // the driver no longer opened before the subcommand: not sent
  BOOL romModeAcknowledged;             // the gauge acknowledged the ROM-mode subcommand
  BOOL recordNotRemoved;                // the gauge left ROM mode but its journal record stayed
  LPCWSTR journalRecord;                // a resume's record, standing for the battery; null for none
  BOOL resumed;                         // a battery found in ROM mode was programmed
  BOOL resumeWaits;                     // the resume had no image to program: nothing was sent
  DWORD journalVersion;                 // what every whole record names, when a named one was refused
  BOOL romModeLeft;                     // the ROM-mode exit reached the gauge
  BOOL proofAnswered;                   // a resume's battery answered its version after the exit
  DWORD provenVersion;                  // what it answered
  BOOL confirmationAnswered;            // the gauge answered a control-status read of the confirmation
  BOOL imageWritten;                    // every row was written and taken, and the OK marker made
};
extern DfiRunRecord g_dfiRun;

// The firmware version the operator named for a battery found in ROM mode; 0 for none. It has no
// built-in value; the host sets it from its settings before the dialog starts, as the key.
extern DWORD g_romModeFirmware;

// The operator's word is for a battery in ROM mode only: refused for a gauge whose version answer
// came at its normal address.
constexpr bool NamedFirmwareRefused(BOOL versionRead, DWORD namedFirmware) {
  return versionRead != FALSE && namedFirmware != 0;
}

enum ImageRead { IMAGE_NOT_OPENED, IMAGE_INCOMPLETE, IMAGE_READ };

// Reads the image file through one handle in one pass: its data flash content into `image`
// (DATA_FLASH_SIZE bytes), every byte of the file into g_dfiRun's digest.
ImageRead ReadDfiImage(LPCWSTR path, BYTE* image);

enum ChecksumVerdict { CHECKSUMS_ABSENT, CHECKSUMS_MATCH, CHECKSUMS_MISMATCH };

// Without "\DFI\SHA256SUMS" any image will do; with it, the image read last must be listed there
// with the digest g_dfiRun holds.
ChecksumVerdict CheckImageDigest(LPCWSTR imagePath);

// Reads the image at `path` and checks it as every run does: no refusal when it may be programmed,
// else the box that says why not (missing, not vouched for by SHA256SUMS, or short, in that order).
DfiRefusal ReadCheckedImage(LPCWSTR path, BYTE* image);

// The run speaks as failed: the NG marker is made (the box shown when it cannot be).
void MarkDownloadFailed();

// Whether the run in progress made the OK marker itself, where nothing stood: only such a
// marker speaks for it.
extern bool g_okMarkerMade;

// True for a marker file at `path`: a plain file, not a folder or a link of that name.
bool MarkerExists(LPCWSTR path);

// Rewrites the gauge's data flash from the image that matches its firmware and records the
// outcome in a marker file.
void DownloadDFI();

// Takes the OK marker as proof of programming, enables Impedance Track and tells the result.
void CheckDFIResult();
