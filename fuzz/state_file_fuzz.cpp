// Any state file text is read or refused with one line; a state that is read survives being
// written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = drivers::sim::parseStateFile(text, "fuzz.json");
  if (!state) {
    const std::string& error = state.error().line;
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  const auto again = drivers::sim::parseStateFile(drivers::sim::stateFileText(*state), "fuzz.json");
  if (!again || !(*again == *state)) __builtin_trap();
  return 0;
}
