#pragma once

#include "platform/platform.h"

// The image files, one per firmware version the tool knows.
constexpr LPCWSTR DFI_IMAGE_FW127 = u"\\DFI\\QOV_R5_FW127_DV3.dfi";
constexpr LPCWSTR DFI_IMAGE_FW130 = u"\\DFI\\QOV_R5_FW130_MP.dfi";

// Empty files that record the outcome of the last programming run.
constexpr LPCWSTR DFI_MARKER_OK = u"\\DFI\\OK_DFI_Download.txt";
constexpr LPCWSTR DFI_MARKER_NG = u"\\DFI\\NG_DFI_Download.txt";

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
