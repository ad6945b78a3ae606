#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "drivers/sim/sim_state.h"
#include "platform/linux/result.h"

namespace drivers::sim {

// Parses the text of a state file; a missing field keeps its default. On a fault, one line
// "FILE: FIELD: what is wrong".
host::Result<SimState> parseStateFile(std::string_view text, const std::filesystem::path& file);

// A state file as read: the state with the changes a killed run left in the gauge's live file, the
// hash that binds a live file to this JSON, and whether the live file held such changes.
struct StateFileRead {
  SimState state;
  std::uint64_t textHash = 0;
  bool folded = false;
};

// Reads and parses `file` (a regular file of at most 1 MiB), with its live file's changes; errno
// ENOENT tells a file that does not exist from a bad one.
host::Result<StateFileRead> readStateFile(const std::filesystem::path& file);

}  // namespace drivers::sim
