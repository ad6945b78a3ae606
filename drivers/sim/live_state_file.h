#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/sim/sim_state.h"
#include "platform/linux/result.h"

namespace drivers::sim {

// The gauge's own state (its modes and its data flash) in a file of fixed layout beside the JSON
// state file, "STATE.live", mapped shared: a change is a store into the mapping, which a killed
// process leaves whole without a sync. The JSON takes the state at the end of each run and at an
// emulated power cut; the file then names that JSON by a hash and holds nothing beyond it.
class LiveStateFile {
 public:
  static std::filesystem::path pathFor(const std::filesystem::path& stateFile);
  static std::uint64_t hashOf(std::string_view jsonText);

  // Into `state`, read from the JSON of `jsonHash`: the changes a killed run made and the JSON does
  // not hold; true when there were any. A failure, naming both files, when the JSON was also edited
  // since: then neither may silently win.
  static host::Result<bool> fold(const std::filesystem::path& stateFile, std::uint64_t jsonHash,
                                 SimState& state);

  // Maps the file of `stateFile`, creating it, holding `state` and naming the JSON of `jsonHash`.
  static host::Result<LiveStateFile> open(const std::filesystem::path& stateFile, const SimState& state,
                                          std::uint64_t jsonHash);

  // The gauge changed: the file holds `state`, which no JSON does yet.
  void keep(const SimState& state);
  // The JSON of `jsonHash` holds everything the file does.
  void bindTo(std::uint64_t jsonHash);

 private:
  struct Unmap {
    void operator()(std::uint8_t* bytes) const;
  };
  explicit LiveStateFile(std::uint8_t* bytes) : bytes_(bytes) {}

  std::unique_ptr<std::uint8_t, Unmap> bytes_;
};

}  // namespace drivers::sim
