#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/run/wired_logic.h"
#include "drivers/bus_log.h"
#include "drivers/sim/sim_gauge.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scripted_driver.h"

namespace test {

using Image = std::vector<std::uint8_t>;

// The state file of a healthy emulated gauge, with a steady current.
nlohmann::json healthyGaugeState();

// Bytes that look like a data flash image and differ by seed.
Image sampleImage(std::uint32_t seed, std::size_t size = 1024);

// The tool's logic on the headless renderer, "O2C1:" on the emulated gauge through a bus log, and
// the full-access key the emulated gauge expects.
class GaugeRig {
 public:
  // `state` is merged over healthyGaugeState().
  explicit GaugeRig(const nlohmann::json& state = nlohmann::json::object());
  GaugeRig(const GaugeRig&) = delete;
  GaugeRig& operator=(const GaugeRig&) = delete;
  ~GaugeRig();

  // Writes a file under the device folder "\DFI\".
  void writeDfiFile(const std::string& name, const Image& bytes);
  std::filesystem::path dfiPath(const std::string& name) const { return host.folder.path() / "DFI" / name; }
  bool dfiFileExists(const std::string& name) const { return std::filesystem::exists(dfiPath(name)); }
  const std::filesystem::path& statePath() const { return statePath_; }

  int runWinMain();
  // Runs `action` inside the dialog at set-up time, then taps Done.
  void runInDialog(const std::function<void(host::Dialog&)>& action);

  // Runs `action` just before the gauge gets request `number` (counted from 1), as if the run
  // were held there.
  void beforeRequest(std::uint64_t number, std::function<void()> action);

  std::vector<std::u16string> boxTexts() const { return host.boxes.texts(); }
  std::string busLog() const { return log_.str(); }
  drivers::sim::SimGauge& gauge() { return *gauge_; }
  host::DialogManager& dialogs() { return run_->dialogs(); }

  HostParts host;
  ScriptedDriver& script = host.script;

 private:
  std::filesystem::path statePath_;
  std::ostringstream log_;
  std::unique_ptr<drivers::sim::SimGauge> gauge_;
  std::optional<drivers::FaultyBus> faults_;
  std::unique_ptr<drivers::BusLog> busLog_;
  class RequestHook;
  std::unique_ptr<RequestHook> hook_;
  std::optional<drivers::I2cDriver> driver_;
  std::optional<app::WiredLogic> run_;
};

}  // namespace test
