#pragma once

#include <cstdint>
#include <span>

// The gauge's interface as its datasheet gives it, written down here on its own so that the
// emulated gauge checks the tool's constants instead of echoing them.
namespace drivers::sim::interface {

// Bus addresses in the 8-bit form (write address); the part answers one at a time.
inline constexpr std::uint8_t kNormalModeAddress = 0xAA;
inline constexpr std::uint8_t kRomModeAddress = 0x16;

// Standard commands (normal mode), two bytes each, low byte first.
inline constexpr std::uint8_t kControl = 0x00;
inline constexpr std::uint8_t kAverageCurrent = 0x14;

// Control() subcommands, written to kControl low byte first.
inline constexpr std::uint16_t kControlStatus = 0x0000;
inline constexpr std::uint16_t kFirmwareVersionSubcommand = 0x0002;
inline constexpr std::uint16_t kItEnable = 0x0021;
inline constexpr std::uint16_t kEnterRomMode = 0x0F00;
// Control status: the first byte read back, bit 0 set while Impedance Track runs.
inline constexpr std::uint8_t kStatusHighItRunning = 0x01;

// ROM mode: a command byte, its parameters, then a 16-bit checksum low byte first; writing the
// checksum's high byte runs the command, and the status byte tells how it ended.
inline constexpr std::uint8_t kRomCommand = 0x00;
inline constexpr std::uint8_t kRomRow = 0x01;
inline constexpr std::uint8_t kRomData = 0x04;
inline constexpr std::uint8_t kRomData2 = 0x05;
inline constexpr std::uint8_t kRomChecksumLow = 0x64;
inline constexpr std::uint8_t kRomChecksumHigh = 0x65;
inline constexpr std::uint8_t kRomStatus = 0x66;

inline constexpr std::uint8_t kWriteRow = 0x0A;
inline constexpr std::uint8_t kMassErase = 0x0C;
inline constexpr std::uint8_t kExitRomMode = 0x0F;
// Mass erase takes these two bytes at kRomData and kRomData2, as a guard against a stray command.
inline constexpr std::uint8_t kMassEraseKey1 = 0x83;
inline constexpr std::uint8_t kMassEraseKey2 = 0xDE;

inline constexpr std::uint8_t kStatusSucceeded = 0x00;
inline constexpr std::uint8_t kStatusFailed = 0x01;
inline constexpr std::uint8_t kStatusPending = 0xFF;

// Data flash: 32 rows of 32 bytes.
inline constexpr std::size_t kRowSize = 32;
inline constexpr std::size_t kRows = 32;
inline constexpr std::size_t kDataFlashSize = kRowSize * kRows;

// The checksum a ROM-mode command carries: the command byte and every parameter byte added up,
// modulo 2^16.
constexpr std::uint16_t romChecksum(std::uint8_t command, std::span<const std::uint8_t> parameters) {
  std::uint16_t sum = command;
  for (auto byte : parameters) sum = static_cast<std::uint16_t>(sum + byte);
  return sum;
}

}  // namespace drivers::sim::interface
