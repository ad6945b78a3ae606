#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "drivers/sim/sim_state.h"

namespace drivers::sim {

// A ROM-mode command whose checksum held, for the gauge to run.
struct RomCommand {
  enum class Kind { erase, writeRow, exit };
  Kind kind;
  std::uint8_t row = 0;
  std::array<std::uint8_t, kRowSize> data{};
};

// The ROM-mode registers: command, parameters, checksum and status. Writing the command register
// starts a command; writing the checksum's high byte ends it.
class RomCommandRegisters {
 public:
  // Entering ROM mode: no command under way.
  void reset();
  // One byte written to `reg`. Returns the command when this byte completes a well-formed one; the
  // caller then reports its outcome with finish(). A malformed command sets the failed status.
  std::optional<RomCommand> write(std::uint8_t reg, std::uint8_t byte);
  void finish(bool succeeded);
  std::uint8_t read(std::uint8_t reg) const;

 private:
  std::optional<RomCommand> complete();

  std::array<std::uint8_t, 256> registers_{};
  std::optional<std::uint8_t> command_;
  // Every byte written since the command, in order, for its checksum.
  std::vector<std::uint8_t> parameters_;
  std::uint8_t status_ = interface::kStatusPending;
};

}  // namespace drivers::sim
