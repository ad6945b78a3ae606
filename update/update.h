#pragma once

#include "platform/platform.h"

// The image files, one per firmware version the tool knows.
constexpr LPCWSTR DFI_IMAGE_FW127 = u"\\DFI\\QOV_R5_FW127_DV3.dfi";
constexpr LPCWSTR DFI_IMAGE_FW130 = u"\\DFI\\QOV_R5_FW130_MP.dfi";

// Empty files that record the outcome of the last programming run.
constexpr LPCWSTR DFI_MARKER_OK = u"\\DFI\\OK_DFI_Download.txt";
constexpr LPCWSTR DFI_MARKER_NG = u"\\DFI\\NG_DFI_Download.txt";

// What the confirmation tells: IT running after the first enable, after the second, or not at all.
constexpr LPCWSTR DFI_SUCCESS_TEXT = u"Battery DFI update success !";
constexpr LPCWSTR DFI_SUCCESS_SECOND_ENABLE_TEXT = u"Battery DFI update success !!";
constexpr LPCWSTR IT_ENABLE_FAIL_TEXT = u" IT Enable FAIL! ";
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
};

// What the programming run in progress has learnt, for the host's record of the update.
struct DfiRunRecord {
  BOOL started;                         // DownloadDFI ran
  DWORD firmwareVersion;                // the gauge's version answer (a resume's: its record's); 0 for none
  LPCWSTR imagePath;                    // the image chosen by it; null for none
  BOOL digestKnown;                     // the image file was read and hashed to its end
  BYTE imageDigest[IMAGE_DIGEST_SIZE];  // SHA-256 over the whole image file
  DfiOutcome outcome;                   // what the confirmation told
  LPCWSTR firstError;                   // the first error box the programming showed; null for none
  BOOL recordNotPlaced;                 // in ROM mode, the journal record could not be put in place
  LPCWSTR journalRecord;                // a resume's record, standing for the battery; null for none
  BOOL resumeWaits;                     // the resume had no image to program: nothing was sent
};
extern DfiRunRecord g_dfiRun;

enum ImageRead { IMAGE_NOT_OPENED, IMAGE_INCOMPLETE, IMAGE_READ };

// Reads the image file through one handle in one pass: its data flash content into `image`
// (DATA_FLASH_SIZE bytes), every byte of the file into g_dfiRun's digest.
ImageRead ReadDfiImage(LPCWSTR path, BYTE* image);

enum ChecksumVerdict { CHECKSUMS_ABSENT, CHECKSUMS_MATCH, CHECKSUMS_MISMATCH };

// Without "\DFI\SHA256SUMS" any image will do; with it, the image read last must be listed there
// with the digest g_dfiRun holds.
ChecksumVerdict CheckImageDigest(LPCWSTR imagePath);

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
