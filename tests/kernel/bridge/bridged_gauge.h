#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drivers/sim/sim_gauge.h"
#include "platform/host/clock.h"

// What a case asks of the bridge besides the gauge: faults at the adapter, counted in I2C
// transactions from the case's start.
struct BridgeFaults {
  long nackAt = 0;             // this transaction and every later one: an address NACK
  long timeoutAt = 0;          // ... a bus timeout
  long unplugAt = 0;           // pulled out at this one, unanswered
  bool firstRevision = false;  // a chip of the first revision, which has no repeated start

  // From words such as "nack_at=6" and "first_revision"; false on one it does not know.
  bool parse(const std::vector<std::string>& words);
};

// The emulated gauge behind the bridge's I2C side, with the case's faults in front of it.
class BridgedGauge {
 public:
  enum class Outcome { kAnswered, kNack, kStuck, kPulled };

  explicit BridgedGauge(std::filesystem::path stateFile) : stateFile_(std::move(stateFile)) {}

  // Takes the gauge from the state file anew, and the case's faults; false (with `error`) when
  // the file does not load.
  bool load(const BridgeFaults& faults, std::string& error);
  // Writes the gauge's state back; false (with `error`) when it could not.
  bool save(std::string& error);
  const BridgeFaults& faults() const { return faults_; }

  // One I2C transaction at the 8-bit `address`: `wrote` (the register first), then `read`
  // filled after a repeated start when it is not empty.
  Outcome transact(std::uint8_t address, std::span<const std::uint8_t> wrote, std::span<std::uint8_t> read);

  // Whether the case's pull is due now (its transaction was met and left unanswered).
  bool pullDue() const { return pullDue_; }
  void pulled() { pullDue_ = false; }

 private:
  std::filesystem::path stateFile_;
  host::RealClock clock_;
  std::unique_ptr<drivers::sim::SimGauge> gauge_;
  BridgeFaults faults_;
  long transactions_ = 0;
  bool pullDue_ = false;
};
