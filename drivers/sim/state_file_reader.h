#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/sim/sim_state.h"

namespace drivers::sim {

// Parses the text of a state file; a missing field keeps its default. On a fault: nullopt, and
// `error` holds one line "FILE: FIELD: what is wrong".
std::optional<SimState> parseStateFile(std::string_view text, const std::filesystem::path& file,
                                       std::string& error);

// Reads and parses `file` (a regular file of at most 1 MiB), with the changes a killed run left in
// the gauge's live file; `missing`, when given, tells a file that does not exist from a bad one,
// `textHash` receives the hash that binds a live file to this JSON, and `folded` whether the live
// file held such changes.
std::optional<SimState> readStateFile(const std::filesystem::path& file, std::string& error,
                                      bool* missing = nullptr, std::uint64_t* textHash = nullptr,
                                      bool* folded = nullptr);

}  // namespace drivers::sim
