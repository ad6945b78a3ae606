/*
 * Puts a case's faults between a bridge chip and the emulated gauge. Loading a case restarts the
 * transaction count, and each transaction is checked against the faults by that count before the
 * gauge sees it. Saving then writes back whatever gauge the last load left.
 */
#include "tests/kernel/bridge/bridged_gauge.h"

#include <cstdlib>

bool BridgeFaults::parse(const std::vector<std::string>& words) {
  *this = {};
  for (const std::string& word : words) {
    const auto equals = word.find('=');
    const std::string name = word.substr(0, equals);
    // A name without a value gives 0, which leaves that fault off.
    const long value = equals == std::string::npos ? 0 : std::strtol(word.c_str() + equals + 1, nullptr, 10);
    if (name == "nack_at") {
      nackAt = value;
    } else if (name == "timeout_at") {
      timeoutAt = value;
    } else if (name == "unplug_at") {
      unplugAt = value;
    } else if (name == "first_revision") {
      firstRevision = true;
    } else {
      return false;
    }
  }
  return true;
}

bool BridgedGauge::load(const BridgeFaults& faults, std::string& error) {
  auto loaded = drivers::sim::SimGauge::load(stateFile_, clock_);
  // A failed load drops the earlier gauge too: transactions then get a NACK unless a fault comes
  // first, and save succeeds without writing.
  gauge_ = loaded ? std::move(*loaded) : nullptr;
  if (!loaded) error = loaded.error().line;
  faults_ = faults;
  transactions_ = 0;
  pullDue_ = false;
  return gauge_ != nullptr;
}

bool BridgedGauge::save(std::string& error) {
  if (!gauge_) return true;
  const auto saved = gauge_->save();
  if (saved) return true;
  error = saved.error().line;
  return false;
}

BridgedGauge::Outcome BridgedGauge::transact(std::uint8_t address, std::span<const std::uint8_t> wrote,
                                             std::span<std::uint8_t> read) {
  ++transactions_;
  // Equality, not >=: with unplug_at=3 only the third transaction is pulled, and the fourth can
  // reach the gauge.
  if (faults_.unplugAt > 0 && transactions_ == faults_.unplugAt) {
    pullDue_ = true;
    return Outcome::kPulled;
  }
  if (faults_.timeoutAt > 0 && transactions_ >= faults_.timeoutAt) return Outcome::kStuck;
  if (faults_.nackAt > 0 && transactions_ >= faults_.nackAt) return Outcome::kNack;
  // A read with no register first: the gauge's interface has none, so nothing acknowledges it.
  if (!gauge_ || wrote.empty()) return Outcome::kNack;
  // The first byte written is the register, the rest its data.
  const bool answered = read.empty() ? gauge_->write(address, wrote[0], wrote.subspan(1))
                                     : gauge_->read(address, wrote[0], read);
  return answered ? Outcome::kAnswered : Outcome::kNack;
}
