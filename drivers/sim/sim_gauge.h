#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "drivers/bus_backend.h"
#include "drivers/bus_faults.h"
#include "drivers/sim/sim_state.h"
#include "platform/host/clock.h"

namespace drivers::sim {

// A register-level model of the gauge behind "O2C1:", its state and injected faults kept in a
// JSON state file so that its data flash outlives a run as the real part's does. The JSON takes
// the run's changes at its end and at an emulated power cut; the live file beside it keeps them
// meanwhile, for a run killed outright. The bus faults
// the file names stand in front of the gauge as a FaultyBus; the gauge keeps only its own refusals.
class SimGauge final : public BusBackend {
 public:
  // Loads the state file, creating it with a healthy gauge's defaults when it is missing. On a
  // bad file: null, and `error` holds one line naming the file and the field.
  static std::unique_ptr<SimGauge> load(const std::filesystem::path& stateFile, host::Clock& clock,
                                        std::string& error);

  bool present() override;
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override;
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override;

  const std::array<std::uint8_t, kDataFlashSize>& dataFlash() const;
  bool romMode() const;
  bool itRunning() const;
  std::uint16_t firmwareVersion() const;
  // Writes the run's changes into the state file now (they go there at the end and at an emulated
  // power cut anyway); false when it could not, as writeBackError() then says.
  bool save();
  // The last failure to write the state file, if any; the live file beside it keeps the changes.
  const std::optional<std::string>& writeBackError() const;

  ~SimGauge() override;

 private:
  struct Model;
  // Lets load() make a gauge through std::make_unique while no one else can.
  class Passkey {
    friend class SimGauge;
    explicit Passkey() = default;
  };

 public:
  SimGauge(Passkey, std::unique_ptr<Model> model);

 private:
  std::unique_ptr<Model> model_;
  FaultyBus bus_;
};

}  // namespace drivers::sim
