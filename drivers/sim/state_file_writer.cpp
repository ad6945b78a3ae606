/*
 * Writes a SimState as the JSON text that parseStateFile() reads back, and can put it on disk in
 * place of a gauge's stored state. stateFileText() builds the text with small helpers for the
 * value forms; SimGauge uses it for its own saves too and hashes the result. writeStateFile() adds
 * the replacement on disk and clears the live file.
 */
#include "drivers/sim/state_file_writer.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "drivers/sim/atomic_file.h"
#include "drivers/sim/live_state_file.h"

namespace drivers::sim {

namespace {

using nlohmann::ordered_json;

std::string hexWord(std::uint16_t word) {
  // Room for 0x, four digits and the closing null.
  char text[7];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(word));
  return text;
}

// Whole numbers stay whole in the file (20000, not 20000.0).
ordered_json number(double value) {
  // The bound stays below 2^53, about 9.007e15, up to which a double holds whole numbers exactly,
  // so the cast loses nothing. 480.0 becomes 480; 45.5 stays as it is.
  if (std::trunc(value) == value && std::fabs(value) < 9.0e15) return static_cast<std::int64_t>(value);
  return value;
}

ordered_json current(const Current& current) {
  if (const auto* fixed = std::get_if<double>(&current)) return number(*fixed);
  ordered_json profile = ordered_json::array();
  for (const auto& point : std::get<std::vector<CurrentPoint>>(current)) {
    profile.push_back({number(point.ms), number(point.mA)});
  }
  return profile;
}

std::string hexBytes(const std::array<std::uint8_t, kDataFlashSize>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (auto byte : bytes) {
    // High digit first, as the reader expects: 0x3C becomes 3c.
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

ordered_json optionalNumber(const std::optional<std::uint64_t>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

// Field names here must be ones the reader knows, since it refuses others. ordered_json keeps the
// fields in the order they are set.
std::string stateFileText(const SimState& state) {
  ordered_json faults;
  faults["driver_absent"] = state.faults.driverAbsent;
  faults["refuse_requests"] = state.faults.refuseRequests;
  faults["erase_failures"] = state.faults.eraseFailures;
  faults["refuse_rows"] = state.faults.refuseRows;
  faults["fail_requests"] = state.faults.failRequests;
  faults["fail_from_request"] = optionalNumber(state.faults.failFromRequest);
  faults["abort_at_request"] = optionalNumber(state.faults.abortAtRequest);
  faults["unplug_at_request"] = optionalNumber(state.faults.unplugAtRequest);
  faults["unacknowledged_requests"] = state.faults.unacknowledgedRequests;

  ordered_json root;
  root["firmware_version"] = hexWord(state.firmwareVersion);
  root["full_access_key"] = {hexWord(state.fullAccessKey[0]), hexWord(state.fullAccessKey[1])};
  root["current_mA"] = current(state.current);
  root["it_enable_delay_ms"] =
      state.itEnableDelayMs ? ordered_json(*state.itEnableDelayMs) : ordered_json(nullptr);
  root["rom_mode"] = state.romMode;
  root["it_enabled"] = state.itEnabled;
  root["data_flash"] = hexBytes(state.dataFlash);
  root["faults"] = std::move(faults);
  return root.dump(2) + "\n";
}

// The JSON goes first: if that fails, the live file is still there with its changes. Left beside a
// new JSON, a live file with unsaved changes would name another hash, and fold() would refuse the
// pair.
host::Result<host::Done> writeStateFile(const std::filesystem::path& file, const SimState& state) {
  if (auto written = replaceFileAtomically(file, stateFileText(state)); !written) return written.error();
  // The state given replaces the gauge's own state too.
  std::error_code ignored;
  std::filesystem::remove(LiveStateFile::pathFor(file), ignored);
  return host::Done{};
}

}  // namespace drivers::sim
