#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "drivers/bus_backend.h"

namespace app {

// The current as the gauge reports it, first byte low: above 2000 mA it is a discharge.
constexpr int chargingCurrentOf(std::uint8_t low, std::uint8_t high) {
  const int raw = low | high << 8;
  return raw > 2000 ? raw - 65536 : raw;
}

// What the gauge's answers showed during a run, gathered from its transfers.
struct GaugeFacts {
  // Whether any transfer at all went through.
  bool answered = false;
  // The last current the gauge reported, in mA.
  std::optional<int> current;
  bool versionAsked = false;
  // The firmware version as the gauge answered it, first byte high.
  std::optional<std::uint16_t> version;
  bool romModeAsked = false;
  // Whether anything at the ROM-mode address answered once ROM mode was asked for.
  bool romModeAnswered = false;
  int eraseRefusals = 0;
  std::optional<int> refusedRow;
};

// Passes every transfer on and keeps the facts; the key's words are never kept.
class GaugeWatch final : public drivers::BusBackend {
 public:
  explicit GaugeWatch(drivers::BusBackend& inner) : inner_(inner) {}

  bool present() override { return inner_.present(); }
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override;
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override;

  const GaugeFacts& facts() const { return facts_; }

 private:
  void answered(std::uint8_t address);

  drivers::BusBackend& inner_;
  GaugeFacts facts_;
  // The last subcommand the tool knows by name; null after anything else (a key word).
  std::optional<std::uint16_t> subcommand_;
  std::optional<std::uint8_t> romCommand_;
  int row_ = 0;
};

}  // namespace app
