#include "bus/i2c.h"
#include "gauge/full_access_key.h"
#include "gauge/gauge.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"
#include "update/journal.h"
#include "update/update.h"

namespace {

constexpr int IMAGE_BUFFER_SIZE = 1200;
constexpr int PROGRESS_RANGE_HIGH = 50;
constexpr int PROGRESS_ROM_MODE = 8;
constexpr int PROGRESS_ERASED = 18;
constexpr int ERASE_ATTEMPTS = 3;
// Stands for a status the gauge never delivered: an unread status is never a success.
constexpr BYTE STATUS_NOT_READ = 0xFF;

constexpr DWORD ROM_MODE_SETTLE_MS = 250;
constexpr DWORD ERASE_SETTLE_MS = 250;
constexpr DWORD ROW_BEFORE_BLOCK_MS = 50;
constexpr DWORD ROW_AFTER_BLOCK_MS = 100;
constexpr DWORD ROW_AFTER_CHECKSUM_MS = 50;

// The first error is what stopped the run; the ones after it follow from it.
void ShowError(DfiRefusal error) {
  if (g_dfiRun.firstError == nullptr) {
    g_dfiRun.firstError = error.text;
    g_dfiRun.stop = error.stop;
  }
  MessageBoxW(nullptr, error.text, u"ERROR", MB_OK);
}

void SetProgress(HWND progress, int position) { SendMessageW(progress, PBM_SETPOS, position, 0); }

void AnsweredInRomMode() { g_dfiRun.romModeAnswered = TRUE; }

void EraseWrite(BYTE reg, DWORD value) {
  if (I2C_Write(GAUGE_ADDR_ROM, reg, value, 1) == 1) AnsweredInRomMode();
}

// False when the gauge did not deliver its status; then `status` is never a success.
bool ReadRomStatus(DWORD* answer, BYTE* status) {
  *status = STATUS_NOT_READ;
  if (!ReadRomModeStatus(answer, status)) return false;
  AnsweredInRomMode();
  return true;
}

bool EraseDataFlash(DWORD* answer) {
  const BYTE params[] = {ROM_ERASE_PARAM_1, ROM_ERASE_PARAM_2};
  const WORD checksum = RomChecksum(ROM_CMD_ERASE, params, 2);
  BYTE status = STATUS_NOT_READ;
  for (int attempt = 0; attempt < ERASE_ATTEMPTS; ++attempt) {
    EraseWrite(ROM_REG_COMMAND, ROM_CMD_ERASE);
    EraseWrite(ROM_REG_DATA, ROM_ERASE_PARAM_1);
    EraseWrite(ROM_REG_DATA_2, ROM_ERASE_PARAM_2);
    EraseWrite(ROM_REG_CHECKSUM_LOW, checksum & 0xFF);
    EraseWrite(ROM_REG_CHECKSUM_HIGH, checksum >> 8);
    Sleep(ERASE_SETTLE_MS);
    if (ReadRomStatus(answer, &status)) {
      if (status == 0) return true;
      ++g_dfiRun.eraseRefusals;
    }
  }
  return false;
}

bool WriteRows(const BYTE* image, HWND progress, DWORD* answer) {
  // What the write-row command carries after its command byte: the row number, then the row.
  BYTE command[1 + DATA_FLASH_ROW_SIZE] = {};
  BYTE* const row = command + 1;
  for (int r = 0; r < DATA_FLASH_ROWS; ++r) {
    ConsoleTrace(" i =%d   \r\n", r);
    I2C_Write(GAUGE_ADDR_ROM, ROM_REG_COMMAND, ROM_CMD_WRITE_ROW, 1);
    I2C_Write(GAUGE_ADDR_ROM, ROM_REG_ROW, r, 1);

    command[0] = static_cast<BYTE>(r);
    for (int i = 0; i < DATA_FLASH_ROW_SIZE; ++i) row[i] = image[r * DATA_FLASH_ROW_SIZE + i];
    const WORD sum = RomChecksum(ROM_CMD_WRITE_ROW, command, 1 + DATA_FLASH_ROW_SIZE);

    Sleep(ROW_BEFORE_BLOCK_MS);
    I2C_WriteBlock(GAUGE_ADDR_ROM, ROM_REG_DATA, row, DATA_FLASH_ROW_SIZE);
    Sleep(ROW_AFTER_BLOCK_MS);
    I2C_Write(GAUGE_ADDR_ROM, ROM_REG_CHECKSUM_LOW, sum & 0xFF, 1);
    I2C_Write(GAUGE_ADDR_ROM, ROM_REG_CHECKSUM_HIGH, sum >> 8, 1);
    Sleep(ROW_AFTER_CHECKSUM_MS);

    BYTE status = STATUS_NOT_READ;
    const bool answered = ReadRomStatus(answer, &status);
    if (status != 0) {
      if (answered && !g_dfiRun.rowRefused) {
        g_dfiRun.rowRefused = TRUE;
        g_dfiRun.refusedRow = r;
      }
      ShowError({u" Can't write data correctly!  ", DFI_STOP_ROW_NOT_WRITTEN});
      ConsoleTrace(" Error row : i =%d   \r\n", r);
      return false;
    }
    SetProgress(progress, PROGRESS_ERASED + r);
  }
  return true;
}

// True only when all three writes reached the gauge: then it has left ROM mode.
bool LeaveRomMode() {
  const int command = I2C_Write(GAUGE_ADDR_ROM, ROM_REG_COMMAND, ROM_CMD_EXIT, 1);
  const int low = I2C_Write(GAUGE_ADDR_ROM, ROM_REG_CHECKSUM_LOW, ROM_CMD_EXIT, 1);
  const int high = I2C_Write(GAUGE_ADDR_ROM, ROM_REG_CHECKSUM_HIGH, 0x00, 1);
  return command == 1 && low == 1 && high == 1;
}

// The run removed the old markers at its start: anything standing at the name now was put there
// since, and is neither truncated nor followed.
bool CreateMarker(LPCWSTR path) {
  HANDLE marker =
      CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) {
    ShowError({u" Can't create marker file ", DFI_STOP_MARKER_NOT_MADE});
    return false;
  }
  CloseHandle(marker);
  return true;
}

// Anything left at a marker's path, file or folder, would stand where this run's outcome goes.
bool AnyMarkerLeft() {
  const LPCWSTR markers[] = {DFI_MARKER_OK, DFI_MARKER_NG};
  WIN32_FIND_DATAW found;
  for (LPCWSTR path : markers) {
    HANDLE search = FindFirstFileW(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return true;
    }
  }
  return false;
}

// From the erase to the ROM-mode exit, which is sent whatever happened in between. Nothing may
// end the run meanwhile.
bool ProgramInRomMode(const BYTE* image, HWND progress, DWORD* answer) {
  const bool erased = EraseDataFlash(answer);
  SetProgress(progress, PROGRESS_ERASED);
  bool written = false;
  if (!erased) {
    ShowError(
        {u"Flash could not be erased. Data Flash Image programming is aborted.", DFI_STOP_ERASE_FAILED});
  } else {
    written = WriteRows(image, progress, answer);
  }
  const bool left = LeaveRomMode();
  g_dfiRun.romModeLeft = left ? TRUE : FALSE;
  PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
  // A gauge the exit did not reach may still be in ROM mode: its record stays, unless the gauge
  // answers at its normal address later. A resume's records go on the firmware it then answers.
  if (left && !g_dfiRun.resumed) GaugeShownOutOfRomMode();
  return written;
}

}  // namespace

void MarkDownloadFailed() { CreateMarker(DFI_MARKER_NG); }

namespace {

void RecordOutcome(bool written) {
  if (written) {
    g_okMarkerMade = CreateMarker(DFI_MARKER_OK);
    g_dfiRun.imageWritten = g_okMarkerMade ? TRUE : FALSE;
  } else {
    MarkDownloadFailed();
    ShowError({u" Download FAIL! ", DFI_STOP_DOWNLOAD_FAILED});
  }
}

// Reads the image a run programs for `version`, checked as every run checks it; false, the box
// shown, when there is none to program.
bool LoadImage(DWORD version, BYTE* image) {
  LPCWSTR imagePath = ImageForVersion(version);
  if (imagePath == nullptr) {
    ShowError({DFI_WRONG_FIRMWARE_TEXT, DFI_STOP_WRONG_FIRMWARE});
    return false;
  }
  g_dfiRun.imagePath = imagePath;
  if (const DfiRefusal refusal = ReadCheckedImage(imagePath, image); refusal.text != nullptr) {
    ShowError(refusal);
    return false;
  }
  return true;
}

// Puts a record in place for the battery in ROM mode whose firmware the operator named; false,
// the box shown, when the journal takes none.
bool RecordNamedBattery(DWORD version) {
  if (WriteJournalRecord(version, g_dfiRun.imagePath, g_dfiRun.imageDigest) && PlaceJournalRecord())
    return true;
  ShowError({DFI_NO_JOURNAL_TEXT, DFI_STOP_NO_JOURNAL});
  return false;
}

// A battery found in ROM mode is finished as a run would program it now: with the image for its
// firmware version, read and checked afresh. The version is the operator's word when given, else
// the journal's, and that only when every entry of the journal names the same one. ROM mode needs
// no key. Nothing may end the resume before its ROM-mode exit.
void ResumeInRomMode(BYTE* image, HWND progress, DWORD* answer) {
  DWORD version = g_romModeFirmware;
  if (version == 0) {
    PendingRecords pending;
    FindPendingRecords(&pending);
    DfiRefusal refusal = DFI_NO_REFUSAL;
    version = JournalResumeVersion(&pending, &refusal);
    if (version == 0) {
      ShowError(refusal);
      return;
    }
    AdoptJournalRecord(pending.oldest.path);
    g_dfiRun.journalRecord = JournalRecordPath();
  }
  g_dfiRun.firmwareVersion = version;
  if (!LoadImage(version, image)) {
    // Nothing was sent: the battery waits in ROM mode, and its record with it.
    g_dfiRun.resumeWaits = TRUE;
    return;
  }
  if (g_romModeFirmware != 0) {
    if (!RecordNamedBattery(version)) return;
    g_dfiRun.journalRecord = JournalRecordPath();
  }
  g_dfiRun.resumed = TRUE;
  PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
  ConsoleTrace(" Resume DFI download   \r\n");
  SetProgress(progress, PROGRESS_ROM_MODE);
  RecordOutcome(ProgramInRomMode(image, progress, answer));
}

}  // namespace

DfiRunRecord g_dfiRun = {};
DWORD g_romModeFirmware = 0;

void DownloadDFI() {
  BYTE image[IMAGE_BUFFER_SIZE] = {};
  DWORD answer = 0;
  BYTE status = 0;
  g_dfiRun.started = TRUE;

  EnableWindow(GetDlgItem(g_hDlg, IDC_DOWNLOAD_DFI), FALSE);
  HWND progress = GetDlgItem(g_hDlg, IDC_PROGRESS);
  SendMessageW(progress, PBM_SETRANGE32, 0, PROGRESS_RANGE_HIGH);

  StartJournal();
  // Markers of an earlier run must never speak for this one.
  g_okMarkerMade = false;
  DeleteFileW(DFI_MARKER_OK);
  DeleteFileW(DFI_MARKER_NG);
  if (AnyMarkerLeft()) {
    ShowError({u" Can't remove old marker file ", DFI_STOP_OLD_MARKER_LEFT});
    return;
  }

  if (!g_fullAccessKeySet) {
    ShowError({DFI_NO_KEY_TEXT, DFI_STOP_NO_KEY});
    return;
  }

  I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, SUBCMD_FW_VERSION, 2);
  g_dfiRun.versionRead = I2C_Read(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, 2, &answer, &status, 0);
  g_dfiRun.firmwareVersion = answer;
  const DWORD version = answer;
  if (NamedFirmwareRefused(g_dfiRun.versionRead, g_romModeFirmware)) {
    ShowError({DFI_NOT_IN_ROM_MODE_TEXT, DFI_STOP_NOT_IN_ROM_MODE});
    return;
  }
  // The operator's word never overrides records that all name another firmware: nothing is sent.
  if (!g_dfiRun.versionRead && g_romModeFirmware != 0 &&
      JournalNamesOnlyOtherFirmware(g_romModeFirmware, &g_dfiRun.journalVersion)) {
    ShowError({DFI_JOURNAL_NAMES_OTHER_TEXT, DFI_STOP_JOURNAL_NAMES_OTHER});
    return;
  }
  if (ImageForVersion(version) == nullptr && GaugeAnswersInRomMode()) {
    ResumeInRomMode(image, progress, &answer);
    return;
  }
  if (!LoadImage(version, image)) return;
  if (!WriteJournalRecord(version, g_dfiRun.imagePath, g_dfiRun.imageDigest)) {
    ShowError({DFI_NO_JOURNAL_TEXT, DFI_STOP_NO_JOURNAL});
    return;
  }

  // From the key's first word on, nothing may end the run before the ROM-mode exit.
  PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
  I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, g_fullAccessKey.first, 2, false);
  I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, g_fullAccessKey.second, 2, false);
  // The record must stand before the subcommand may reach the gauge; without it the subcommand is
  // not sent, as if the bus had failed it, and the battery stays in its normal mode. A driver that
  // no longer opens (the adapter was pulled) reaches no gauge: no record stands for it either.
  if (!I2C_DriverOpens()) {
    g_dfiRun.driverGone = TRUE;
    LeaveJournalRecord();
  } else if (PlaceJournalRecord()) {
    g_dfiRun.romModeAsked = TRUE;
    g_dfiRun.romModeAcknowledged = I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, SUBCMD_ROM_MODE, 2);
  } else {
    g_dfiRun.recordNotPlaced = TRUE;
  }
  Sleep(ROM_MODE_SETTLE_MS);
  SetProgress(progress, PROGRESS_ROM_MODE);

  RecordOutcome(ProgramInRomMode(image, progress, &answer));
}
