#pragma once

#include <filesystem>
#include <string>

#include "drivers/sim/sim_state.h"
#include "platform/linux/result.h"

namespace drivers::sim {

// The state as the file holds it, every field written out.
std::string stateFileText(const SimState& state);

// Replaces `file` with the state, atomically: a reader sees the old file or the new one, whole;
// the gauge's live file beside it is removed, so the state given is the gauge's whole state, as a
// fresh start from it.
// On failure the old file is left as it was.
host::Result<host::Done> writeStateFile(const std::filesystem::path& file, const SimState& state);

}  // namespace drivers::sim
