#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/sim/sim_state.h"
#include "platform/host/unique_fd.h"

namespace drivers::sim {

// The gauge's own state (its modes and its data flash) in a file of fixed layout beside the JSON
// state file, "STATE.live", so that each change is written in place with one sync, as the part
// keeps its data flash, at a cost of what changed.
//
// The file names the JSON text it extends by a hash: it holds the truth only while that JSON is
// in place. A JSON written since (by hand, or by the gauge at the end of a run) wins; the gauge
// then starts the file again from it. The JSON is only rewritten when a run ends: a cut before
// that leaves the JSON it extends and the file, both whole (one row never spans a disk sector).
class LiveStateFile {
 public:
  static std::filesystem::path pathFor(const std::filesystem::path& stateFile);
  // The hash that binds the file to a JSON text.
  static std::uint64_t hashOf(std::string_view jsonText);
  // When the file of `stateFile` extends the JSON of `jsonHash`, its modes and data flash over
  // `state`; false (and `state` as it was) when there is no such file.
  static bool readInto(const std::filesystem::path& stateFile, std::uint64_t jsonHash, SimState& state);

  // Opens the file of `stateFile`, creating it, and writes it whole for `state` over the JSON of
  // `jsonHash` unless it already extends that JSON.
  static std::optional<LiveStateFile> open(const std::filesystem::path& stateFile, std::uint64_t jsonHash,
                                           const SimState& state, std::string& error);

  // Writes the modes of `state`, its data flash too, or one row of it, and syncs the file once.
  bool keepModes(const SimState& state, std::string& error);
  bool keepModesAndFlash(const SimState& state, std::string& error);
  bool keepRow(const SimState& state, std::size_t row, std::string& error);
  // The JSON of `jsonHash` now holds everything the file does: the file extends that one. No sync
  // of its own: until one reaches the disk the file names the JSON before, which the new JSON
  // holds the same as, so a cut loses nothing.
  void bindTo(std::uint64_t jsonHash);

 private:
  static constexpr std::size_t kHashAt = 16;
  static constexpr std::size_t kModesAt = 24;
  static constexpr std::size_t kFlashAt = 32;
  static constexpr std::size_t kSize = kFlashAt + kDataFlashSize;
  using Image = std::array<std::uint8_t, kSize>;

  LiveStateFile(std::filesystem::path path, host::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  static std::optional<Image> imageOf(const host::UniqueFd& fd);
  void take(const SimState& state);
  bool keep(std::size_t from, std::size_t to, std::string& error);

  std::filesystem::path path_;
  host::UniqueFd fd_;
  Image image_{};
};

}  // namespace drivers::sim
