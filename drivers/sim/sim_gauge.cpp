#include "drivers/sim/sim_gauge.h"

#include <algorithm>
#include <cstdlib>

#include "drivers/sim/atomic_file.h"
#include "drivers/sim/current_profile.h"
#include "drivers/sim/rom_command_registers.h"
#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"
#include "gauge/gauge.h"

namespace drivers::sim {

namespace {

// What a power cut looks like from outside: killed, nothing flushed.
constexpr int kAbortStatus = 137;

template <typename T>
bool contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

struct SimGauge::Model {
  Model(std::filesystem::path file_, host::Clock& clock_, SimState state_)
      : file(std::move(file_)), clock(clock_), state(std::move(state_)) {}

  std::filesystem::path file;
  host::Clock& clock;
  SimState state;
  std::optional<std::string> writeBackError;
  // Whether the request in progress changed the state and could not keep the change.
  bool lostChange = false;

  std::uint64_t requests = 0;
  // Normal mode: the subcommand being answered and the two sent before it.
  std::uint16_t subcommand = SUBCMD_CONTROL_STATUS;
  std::array<std::optional<std::uint16_t>, 2> earlier;
  std::optional<host::Milliseconds> itEnableSentAt;
  // ROM mode.
  RomCommandRegisters rom;
  std::uint32_t erasesRefused = 0;

  // Saves a change of state. One that cannot be kept is undone, and the request that made it
  // fails: the gauge never claims what it could not keep.
  bool commit(SimState before) {
    std::string error;
    if (writeStateFile(file, state, error)) return true;
    writeBackError = error;
    state = std::move(before);
    lostChange = true;
    return false;
  }

  bool itRunning() const {
    return state.itEnabled || (itEnableSentAt && state.itEnableDelayMs &&
                               clock.now() - *itEnableSentAt >= host::Milliseconds(*state.itEnableDelayMs));
  }

  // Numbers the request and applies the injected faults; false when it must fail.
  bool admit() {
    const std::uint64_t number = ++requests;
    const auto& faults = state.faults;
    if (faults.abortAtRequest == number) std::_Exit(kAbortStatus);
    lostChange = false;
    if (!state.itEnabled && itRunning()) {
      SimState before = state;
      state.itEnabled = true;
      if (!commit(std::move(before))) return false;
    }
    return !faults.driverAbsent && !faults.refuseRequests && !contains(faults.failRequests, number) &&
           !(faults.failFromRequest && number >= *faults.failFromRequest);
  }

  // Whether `address` answers in the current mode, as an ACK on the real bus.
  bool answers(std::uint8_t address) const {
    return address == (state.romMode ? GAUGE_ADDR_ROM : GAUGE_ADDR_NORMAL);
  }

  void send(std::uint16_t sent) {
    if (sent == SUBCMD_IT_ENABLE && !state.itEnabled && !itEnableSentAt) itEnableSentAt = clock.now();
    if (sent == SUBCMD_ROM_MODE && earlier[0] == state.fullAccessKey[0] &&
        earlier[1] == state.fullAccessKey[1]) {
      enterRomMode();
      return;
    }
    earlier = {earlier[1], sent};
    subcommand = sent;
  }

  void enterRomMode() {
    SimState before = state;
    state.romMode = true;
    if (commit(std::move(before))) rom.reset();
  }

  bool leaveRomMode() {
    SimState before = state;
    state.romMode = false;
    if (!commit(std::move(before))) return false;
    earlier = {};
    subcommand = SUBCMD_CONTROL_STATUS;
    return true;
  }

  bool run(const RomCommand& command) {
    switch (command.kind) {
      case RomCommand::Kind::erase:
        if (erasesRefused < state.faults.eraseFailures) {
          ++erasesRefused;
          return false;
        }
        {
          SimState before = state;
          state.dataFlash.fill(0xFF);
          state.itEnabled = false;
          if (!commit(std::move(before))) return false;
          itEnableSentAt.reset();
          return true;
        }
      case RomCommand::Kind::writeRow: {
        if (contains(state.faults.refuseRows, static_cast<std::uint32_t>(command.row))) return false;
        SimState before = state;
        std::copy(command.data.begin(), command.data.end(), state.dataFlash.begin() + command.row * kRowSize);
        return commit(std::move(before));
      }
      case RomCommand::Kind::exit:
        return leaveRomMode();
    }
    return false;
  }

  std::array<std::uint8_t, 2> normalRegister(std::uint8_t reg) const {
    if (reg == GAUGE_REG_AVERAGE_CURRENT) {
      const auto raw = static_cast<std::uint16_t>(currentAt(state.current, clock.now()));
      return {static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(raw >> 8)};
    }
    if (reg != GAUGE_REG_CONTROL) return {0, 0};
    if (subcommand == SUBCMD_FW_VERSION) {
      return {static_cast<std::uint8_t>(state.firmwareVersion >> 8),
              static_cast<std::uint8_t>(state.firmwareVersion & 0xFF)};
    }
    return {static_cast<std::uint8_t>(itRunning() ? 0x01 : 0x00), 0x00};
  }
};

std::unique_ptr<SimGauge> SimGauge::load(const std::filesystem::path& stateFile, host::Clock& clock,
                                         std::string& error) {
  removeLeftTemporaries(stateFile);
  bool missing = false;
  auto loaded = readStateFile(stateFile, error, &missing);
  SimState state;
  if (loaded) {
    state = std::move(*loaded);
  } else if (!missing || !writeStateFile(stateFile, state, error)) {
    return nullptr;
  }
  return std::make_unique<SimGauge>(Passkey{}, std::make_unique<Model>(stateFile, clock, std::move(state)));
}

SimGauge::SimGauge(Passkey, std::unique_ptr<Model> model) : model_(std::move(model)) {}

SimGauge::~SimGauge() = default;

bool SimGauge::present() { return !model_->state.faults.driverAbsent; }

bool SimGauge::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  Model& m = *model_;
  if (!m.admit() || !m.answers(address)) return false;
  if (m.state.romMode) {
    for (std::size_t i = 0; i < received.size(); ++i)
      received[i] = m.rom.read(static_cast<std::uint8_t>(reg + i));
    return true;
  }
  // Normal-mode registers are two bytes wide; anything read past them is zero.
  const auto value = m.normalRegister(reg);
  for (std::size_t i = 0; i < received.size(); ++i) received[i] = i < value.size() ? value[i] : 0;
  return true;
}

bool SimGauge::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  Model& m = *model_;
  if (!m.admit() || !m.answers(address)) return false;
  if (!m.state.romMode) {
    if (reg == GAUGE_REG_CONTROL && bytes.size() == 2)
      m.send(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    return !m.lostChange;
  }
  for (std::size_t i = 0; i < bytes.size() && m.state.romMode && !m.lostChange; ++i) {
    if (auto command = m.rom.write(static_cast<std::uint8_t>(reg + i), bytes[i]))
      m.rom.finish(m.run(*command));
  }
  return !m.lostChange;
}

const std::array<std::uint8_t, 1024>& SimGauge::dataFlash() const { return model_->state.dataFlash; }

bool SimGauge::romMode() const { return model_->state.romMode; }

bool SimGauge::itRunning() const { return model_->itRunning(); }

std::uint16_t SimGauge::firmwareVersion() const { return model_->state.firmwareVersion; }

const std::optional<std::string>& SimGauge::writeBackError() const { return model_->writeBackError; }

}  // namespace drivers::sim
