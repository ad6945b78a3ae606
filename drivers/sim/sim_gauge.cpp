#include "drivers/sim/sim_gauge.h"

#include <algorithm>

#include "drivers/sim/atomic_file.h"
#include "drivers/sim/current_profile.h"
#include "drivers/sim/live_state_file.h"
#include "drivers/sim/rom_command_registers.h"
#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"

namespace drivers::sim {

using namespace interface;

namespace {

template <typename T>
bool contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// The gauge itself behind its address: the bus's faults are the decorator's, in front of it.
struct SimGauge::Model final : BusBackend {
  Model(std::filesystem::path file_, host::Clock& clock_, SimState state_, LiveStateFile live_)
      : file(std::move(file_)), clock(clock_), state(std::move(state_)), live(std::move(live_)) {}

  // The run's changes go into the JSON too, for whoever reads it next; the live file holds them
  // already, so a write that fails here loses nothing.
  ~Model() override {
    if (!changed) return;
    const std::string text = stateFileText(state);
    std::string error;
    if (replaceFileAtomically(file, text, error)) live.bindTo(LiveStateFile::hashOf(text));
  }

  std::filesystem::path file;
  host::Clock& clock;
  SimState state;
  LiveStateFile live;
  bool changed = false;
  std::optional<std::string> writeBackError;
  // Whether the request in progress changed the state and could not keep the change.
  bool lostChange = false;

  // Normal mode: the subcommand being answered and the two sent before it.
  std::uint16_t subcommand = kControlStatus;
  std::array<std::optional<std::uint16_t>, 2> earlier;
  std::optional<host::Milliseconds> itEnableSentAt;
  // ROM mode.
  RomCommandRegisters rom;
  std::uint32_t erasesRefused = 0;

  // Saves a change of state made by `change` through `keep`. One that cannot be kept is undone,
  // and the request that made it fails: the gauge never claims what it could not keep.
  template <typename Change, typename Keep>
  bool commit(Change change, Keep keep) {
    const bool romMode = state.romMode;
    const bool itEnabled = state.itEnabled;
    const auto dataFlash = state.dataFlash;
    change();
    std::string error;
    if (keep(error)) {
      changed = true;
      return true;
    }
    writeBackError = error;
    state.romMode = romMode;
    state.itEnabled = itEnabled;
    state.dataFlash = dataFlash;
    lostChange = true;
    return false;
  }

  bool setModes(bool romMode, bool itEnabled) {
    return commit(
        [&] {
          state.romMode = romMode;
          state.itEnabled = itEnabled;
        },
        [&](std::string& error) { return live.keepModes(state, error); });
  }

  bool itRunning() const {
    return state.itEnabled || (itEnableSentAt && state.itEnableDelayMs &&
                               clock.now() - *itEnableSentAt >= host::Milliseconds(*state.itEnableDelayMs));
  }

  // Each request first keeps what the clock has done since the last: IT that has started running.
  bool begin() {
    lostChange = false;
    return state.itEnabled || !itRunning() || setModes(state.romMode, true);
  }

  // Whether `address` answers in the current mode, as an ACK on the real bus.
  bool answers(std::uint8_t address) const {
    return address == (state.romMode ? kRomModeAddress : kNormalModeAddress);
  }

  void send(std::uint16_t sent) {
    if (sent == kItEnable && !state.itEnabled && !itEnableSentAt) itEnableSentAt = clock.now();
    if (sent == kEnterRomMode && earlier[0] == state.fullAccessKey[0] &&
        earlier[1] == state.fullAccessKey[1]) {
      enterRomMode();
      return;
    }
    earlier = {earlier[1], sent};
    subcommand = sent;
  }

  void enterRomMode() {
    if (setModes(true, state.itEnabled)) rom.reset();
  }

  bool leaveRomMode() {
    if (!setModes(false, state.itEnabled)) return false;
    earlier = {};
    subcommand = kControlStatus;
    return true;
  }

  bool run(const RomCommand& command) {
    switch (command.kind) {
      case RomCommand::Kind::erase:
        if (erasesRefused < state.faults.eraseFailures) {
          ++erasesRefused;
          return false;
        }
        if (!commit(
                [&] {
                  state.dataFlash.fill(0xFF);
                  state.itEnabled = false;
                },
                [&](std::string& error) { return live.keepModesAndFlash(state, error); }))
          return false;
        itEnableSentAt.reset();
        return true;
      case RomCommand::Kind::writeRow: {
        if (contains(state.faults.refuseRows, static_cast<std::uint32_t>(command.row))) return false;
        return commit(
            [&] {
              std::copy(command.data.begin(), command.data.end(),
                        state.dataFlash.begin() + command.row * kRowSize);
            },
            [&](std::string& error) { return live.keepRow(state, command.row, error); });
      }
      case RomCommand::Kind::exit:
        return leaveRomMode();
    }
    return false;
  }

  bool present() override { return true; }

  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override {
    if (!begin() || !answers(address)) return false;
    if (state.romMode) {
      for (std::size_t i = 0; i < received.size(); ++i)
        received[i] = rom.read(static_cast<std::uint8_t>(reg + i));
      return true;
    }
    // Normal-mode registers are two bytes wide; anything read past them is zero.
    const auto value = normalRegister(reg);
    for (std::size_t i = 0; i < received.size(); ++i) received[i] = i < value.size() ? value[i] : 0;
    return true;
  }

  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override {
    if (!begin() || !answers(address)) return false;
    if (!state.romMode) {
      if (reg == kControl && bytes.size() == 2) send(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
      return !lostChange;
    }
    for (std::size_t i = 0; i < bytes.size() && state.romMode && !lostChange; ++i) {
      if (auto command = rom.write(static_cast<std::uint8_t>(reg + i), bytes[i])) rom.finish(run(*command));
    }
    return !lostChange;
  }

  std::array<std::uint8_t, 2> normalRegister(std::uint8_t reg) const {
    if (reg == kAverageCurrent) {
      const auto raw = static_cast<std::uint16_t>(currentAt(state.current, clock.now()));
      return {static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(raw >> 8)};
    }
    if (reg != kControl) return {0, 0};
    if (subcommand == kFirmwareVersionSubcommand) {
      return {static_cast<std::uint8_t>(state.firmwareVersion >> 8),
              static_cast<std::uint8_t>(state.firmwareVersion & 0xFF)};
    }
    return {static_cast<std::uint8_t>(itRunning() ? kStatusHighItRunning : 0x00), 0x00};
  }
};

std::unique_ptr<SimGauge> SimGauge::load(const std::filesystem::path& stateFile, host::Clock& clock,
                                         std::string& error) {
  removeLeftTemporaries(stateFile);
  bool missing = false;
  std::uint64_t jsonHash = 0;
  auto loaded = readStateFile(stateFile, error, &missing, &jsonHash);
  SimState state;
  if (loaded) {
    state = std::move(*loaded);
  } else if (!missing || !writeStateFile(stateFile, state, error)) {
    return nullptr;
  } else {
    jsonHash = LiveStateFile::hashOf(stateFileText(state));
  }
  auto live = LiveStateFile::open(stateFile, jsonHash, state, error);
  if (!live) return nullptr;
  return std::make_unique<SimGauge>(
      Passkey{}, std::make_unique<Model>(stateFile, clock, std::move(state), std::move(*live)));
}

SimGauge::SimGauge(Passkey, std::unique_ptr<Model> model)
    : model_(std::move(model)), bus_(*model_, model_->state.faults) {}

SimGauge::~SimGauge() = default;

bool SimGauge::present() { return bus_.present(); }

bool SimGauge::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  return bus_.read(address, reg, received);
}

bool SimGauge::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  return bus_.write(address, reg, bytes);
}

const std::array<std::uint8_t, kDataFlashSize>& SimGauge::dataFlash() const {
  return model_->state.dataFlash;
}

bool SimGauge::romMode() const { return model_->state.romMode; }

bool SimGauge::itRunning() const { return model_->itRunning(); }

std::uint16_t SimGauge::firmwareVersion() const { return model_->state.firmwareVersion; }

const std::optional<std::string>& SimGauge::writeBackError() const { return model_->writeBackError; }

}  // namespace drivers::sim
