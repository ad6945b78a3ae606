#pragma once

#include "platform/platform.h"

// Bus addresses, 8-bit form.
constexpr BYTE GAUGE_ADDR_NORMAL = 0xAA;
constexpr BYTE GAUGE_ADDR_ROM = 0x16;

// Normal-mode registers.
constexpr BYTE GAUGE_REG_CONTROL = 0x00;
constexpr BYTE GAUGE_REG_AVERAGE_CURRENT = 0x14;

// Control subcommands.
constexpr WORD SUBCMD_CONTROL_STATUS = 0x0000;
constexpr WORD SUBCMD_FW_VERSION = 0x0002;
constexpr WORD SUBCMD_IT_ENABLE = 0x0021;
constexpr WORD SUBCMD_ROM_MODE = 0x0F00;

// Control status, assembled first byte high: bit 0 of the first byte says Impedance Track runs.
constexpr DWORD CONTROL_STATUS_IT_RUNNING = 0x0100;

// Firmware versions the tool has an image for.
constexpr DWORD FW_VERSION_127 = 0x2701;
constexpr DWORD FW_VERSION_130 = 0x3001;

// ROM-mode registers.
constexpr BYTE ROM_REG_COMMAND = 0x00;
constexpr BYTE ROM_REG_ROW = 0x01;
constexpr BYTE ROM_REG_DATA = 0x04;
constexpr BYTE ROM_REG_DATA_2 = 0x05;
constexpr BYTE ROM_REG_CHECKSUM_LOW = 0x64;
constexpr BYTE ROM_REG_CHECKSUM_HIGH = 0x65;
constexpr BYTE ROM_REG_STATUS = 0x66;

// ROM-mode commands.
constexpr BYTE ROM_CMD_WRITE_ROW = 0x0A;
constexpr BYTE ROM_CMD_ERASE = 0x0C;
constexpr BYTE ROM_CMD_EXIT = 0x0F;
constexpr BYTE ROM_ERASE_PARAM_1 = 0x83;
constexpr BYTE ROM_ERASE_PARAM_2 = 0xDE;

// Data flash geometry.
constexpr int DATA_FLASH_ROW_SIZE = 32;
constexpr int DATA_FLASH_ROWS = 32;
constexpr int DATA_FLASH_SIZE = DATA_FLASH_ROW_SIZE * DATA_FLASH_ROWS;

// The 16-bit sum of a ROM-mode command byte and every byte written after it in that command.
constexpr WORD RomChecksum(BYTE command, const BYTE* bytes, int count) {
  unsigned sum = command;
  for (int i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<WORD>(sum & 0xFFFFu);
}

// Raw current readings above this bound are discharge currents.
constexpr DWORD CHARGE_CURRENT_BOUND = 2000;

// A raw current reading in mA: positive while charging, negative while discharging.
constexpr int ChargingCurrentOf(DWORD raw) {
  return raw > CHARGE_CURRENT_BOUND ? static_cast<int>(raw) - 65536 : static_cast<int>(raw);
}

// The gauge's average current in mA: positive while charging, negative while discharging; 0 when
// the read fails.
int ReadChargingCurrent();
// The same reading, saying whether the gauge delivered it: 0 when the read failed (and `current`
// is then 0, not a measurement).
BOOL MeasureChargingCurrent(int* current);
// The status register read at the ROM-mode address; non-zero when a gauge in ROM mode answered.
BOOL ReadRomModeStatus(DWORD* answer, BYTE* status);
// One status read at the ROM-mode address: non-zero when a gauge in ROM mode answered it.
BOOL GaugeAnswersInRomMode();
