#include "drivers/sim/rom_command_registers.h"

#include <algorithm>
#include <utility>

#include "gauge/gauge.h"

namespace drivers::sim {

void RomCommandRegisters::reset() {
  registers_.fill(0);
  command_.reset();
  sum_ = 0;
  status_ = kStatusPending;
}

std::optional<RomCommand> RomCommandRegisters::write(std::uint8_t reg, std::uint8_t byte) {
  switch (reg) {
    case ROM_REG_COMMAND:
      registers_.fill(0);
      registers_[reg] = byte;
      command_ = byte;
      sum_ = byte;
      status_ = kStatusPending;
      return std::nullopt;
    case ROM_REG_CHECKSUM_LOW:
      registers_[reg] = byte;
      return std::nullopt;
    case ROM_REG_CHECKSUM_HIGH:
      registers_[reg] = byte;
      return complete();
    case ROM_REG_STATUS:
      return std::nullopt;
    default:
      registers_[reg] = byte;
      sum_ = static_cast<std::uint16_t>(sum_ + byte);
      return std::nullopt;
  }
}

std::optional<RomCommand> RomCommandRegisters::complete() {
  const auto command = std::exchange(command_, std::nullopt);
  const auto checksum =
      static_cast<std::uint16_t>(registers_[ROM_REG_CHECKSUM_LOW] | registers_[ROM_REG_CHECKSUM_HIGH] << 8);
  status_ = kStatusFailed;
  if (!command || checksum != sum_) return std::nullopt;

  switch (*command) {
    case ROM_CMD_ERASE:
      if (registers_[ROM_REG_DATA] != ROM_ERASE_PARAM_1 || registers_[ROM_REG_DATA_2] != ROM_ERASE_PARAM_2) {
        return std::nullopt;
      }
      return RomCommand{RomCommand::Kind::erase};
    case ROM_CMD_WRITE_ROW: {
      const std::uint8_t row = registers_[ROM_REG_ROW];
      if (row >= kRows) return std::nullopt;
      RomCommand write{RomCommand::Kind::writeRow, row};
      std::copy_n(registers_.begin() + ROM_REG_DATA, kRowSize, write.data.begin());
      return write;
    }
    case ROM_CMD_EXIT:
      return RomCommand{RomCommand::Kind::exit};
    default:
      return std::nullopt;
  }
}

void RomCommandRegisters::finish(bool succeeded) { status_ = succeeded ? kStatusSucceeded : kStatusFailed; }

std::uint8_t RomCommandRegisters::read(std::uint8_t reg) const {
  return reg == ROM_REG_STATUS ? status_ : registers_[reg];
}

}  // namespace drivers::sim
