/*
 * Collects the bytes of a ROM-mode command one register at a time and checks the whole when the
 * checksum's high byte arrives. write() fills the registers and the parameter list, complete()
 * turns them into a RomCommand or leaves the failed status, and finish() records how the caller's
 * run of it ended.
 */
#include "drivers/sim/rom_command_registers.h"

#include <algorithm>
#include <utility>

namespace drivers::sim {

using namespace interface;

void RomCommandRegisters::reset() {
  registers_.fill(0);
  command_.reset();
  parameters_.clear();
  status_ = kStatusPending;
}

std::optional<RomCommand> RomCommandRegisters::write(std::uint8_t reg, std::uint8_t byte) {
  switch (reg) {
    case kRomCommand:
      registers_.fill(0);
      registers_[reg] = byte;
      command_ = byte;
      parameters_.clear();
      status_ = kStatusPending;
      return std::nullopt;
    case kRomChecksumLow:
      registers_[reg] = byte;
      return std::nullopt;
    case kRomChecksumHigh:
      registers_[reg] = byte;
      return complete();
    case kRomStatus:
      return std::nullopt;
    default:
      registers_[reg] = byte;
      // A register written twice counts twice in the checksum, while registers_ keeps the last
      // byte.
      parameters_.push_back(byte);
      return std::nullopt;
  }
}

std::optional<RomCommand> RomCommandRegisters::complete() {
  // Taking the command out means a second checksum without a new command fails.
  const auto command = std::exchange(command_, std::nullopt);
  const auto checksum =
      static_cast<std::uint16_t>(registers_[kRomChecksumLow] | registers_[kRomChecksumHigh] << 8);
  // Set ahead of the checks, so each early return leaves the failed status.
  status_ = kStatusFailed;
  if (!command || checksum != romChecksum(*command, parameters_)) return std::nullopt;

  switch (*command) {
    case kMassErase:
      // With both key bytes the sum is 0x0C + 0x83 + 0xDE = 0x016D, sent as 0x6D, then 0x01.
      if (registers_[kRomData] != kMassEraseKey1 || registers_[kRomData2] != kMassEraseKey2) {
        return std::nullopt;
      }
      return RomCommand{RomCommand::Kind::erase};
    case kWriteRow: {
      const std::uint8_t row = registers_[kRomRow];
      if (row >= kRows) return std::nullopt;
      RomCommand write{RomCommand::Kind::writeRow, row};
      std::copy_n(registers_.begin() + kRomData, kRowSize, write.data.begin());
      return write;
    }
    case kExitRomMode:
      return RomCommand{RomCommand::Kind::exit};
    default:
      return std::nullopt;
  }
}

void RomCommandRegisters::finish(bool succeeded) { status_ = succeeded ? kStatusSucceeded : kStatusFailed; }

std::uint8_t RomCommandRegisters::read(std::uint8_t reg) const {
  return reg == kRomStatus ? status_ : registers_[reg];
}

}  // namespace drivers::sim
