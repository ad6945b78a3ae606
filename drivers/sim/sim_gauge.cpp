/*
 * Answers bus reads and writes as the gauge would, and carries what they change from one run to
 * the next. load() reads the JSON state, or makes it when missing, and hands it with a mapped live
 * file to a Model. A read or write first lets begin() catch up with the clock, then checks the
 * address for the current mode and goes to the normal registers or to the ROM command registers,
 * whose completed commands run() carries out. Changes pass through keep() into the live file and
 * reach the JSON in save(), which the destructor calls too.
 */
#include "drivers/sim/sim_gauge.h"

#include <algorithm>
#include <cerrno>

#include "drivers/sim/atomic_file.h"
#include "drivers/sim/current_profile.h"
#include "drivers/sim/live_state_file.h"
#include "drivers/sim/rom_command_registers.h"
#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"
#include "platform/linux/posix_io.h"

namespace drivers::sim {

using namespace interface;

namespace {

template <typename T>
bool contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The gauge itself behind its address.
struct Model final : SimGauge {
  Model(std::filesystem::path file_, host::Clock& clock_, SimState state_, LiveStateFile live_)
      : file(std::move(file_)), clock(clock_), state(std::move(state_)), live(std::move(live_)) {}

  ~Model() override { Model::save(); }

  const std::array<std::uint8_t, kDataFlashSize>& dataFlash() const override { return state.dataFlash; }
  bool romMode() const override { return state.romMode; }
  std::uint16_t firmwareVersion() const override { return state.firmwareVersion; }
  const BusFaults& busFaults() const override { return state.faults; }
  // The run's changes go into the JSON, for whoever reads or edits it next; until they do, the
  // live file holds them.
  host::Result<host::Done> save() override {
    if (!changed) return host::Done{};
    const std::string text = stateFileText(state);
    // The JSON is replaced before the live file is bound to it: bound first, a process killed in
    // between would leave a live file naming a JSON that was never written. On failure `changed`
    // stays true, so a later save() tries again.
    if (auto written = replaceFileAtomically(file, text); !written) return written;
    live.bindTo(LiveStateFile::hashOf(text));
    changed = false;
    return host::Done{};
  }

  std::filesystem::path file;
  host::Clock& clock;
  SimState state;
  LiveStateFile live;
  bool changed = false;

  // Normal mode: the subcommand being answered and the two sent before it.
  std::uint16_t subcommand = kControlStatus;
  std::array<std::optional<std::uint16_t>, 2> earlier;
  std::optional<host::Milliseconds> itEnableSentAt;
  // ROM mode.
  RomCommandRegisters rom;
  // Counts within this process only. With eraseFailures at 2, the first two erases fail and the
  // third runs; the next run counts from zero again.
  std::uint32_t erasesRefused = 0;

  void keep() {
    live.keep(state);
    changed = true;
  }

  void setModes(bool romMode, bool itEnabled) {
    state.romMode = romMode;
    state.itEnabled = itEnabled;
    keep();
  }

  // True from the stored flag, or once the delay since kItEnable has passed: sent at 1000 ms with
  // a delay of 500, from 1500 on. Without a delay set, sending it never starts IT.
  bool itRunning() const override {
    return state.itEnabled || (itEnableSentAt && state.itEnableDelayMs &&
                               clock.now() - *itEnableSentAt >= host::Milliseconds(*state.itEnableDelayMs));
  }

  // Each request first keeps what the clock has done since the last: IT that has started running.
  void begin() {
    if (!state.itEnabled && itRunning()) setModes(state.romMode, true);
  }

  // Whether `address` answers in the current mode, as an ACK on the real bus.
  bool answers(std::uint8_t address) const {
    return address == (state.romMode ? kRomModeAddress : kNormalModeAddress);
  }

  void send(std::uint16_t sent) {
    if (sent == kItEnable && !state.itEnabled && !itEnableSentAt) itEnableSentAt = clock.now();
    // With the key {0x1234, 0x5678}, the first word makes `earlier` {none, 0x1234} and the second
    // {0x1234, 0x5678}, so kEnterRomMode matches. Another subcommand in between shifts a word out,
    // and the key must be sent again.
    if (sent == kEnterRomMode && earlier[0] == state.fullAccessKey[0] &&
        earlier[1] == state.fullAccessKey[1]) {
      enterRomMode();
      return;
    }
    earlier = {earlier[1], sent};
    subcommand = sent;
  }

  void enterRomMode() {
    setModes(true, state.itEnabled);
    rom.reset();
  }

  bool leaveRomMode() {
    setModes(false, state.itEnabled);
    // Forgets the key words, so entering ROM mode again takes both of them anew.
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
        state.dataFlash.fill(0xFF);
        state.itEnabled = false;
        keep();
        // Without this an earlier kItEnable, its delay long past, would make itRunning() true
        // again right after the erase.
        itEnableSentAt.reset();
        return true;
      case RomCommand::Kind::writeRow:
        if (contains(state.faults.refuseRows, static_cast<std::uint32_t>(command.row))) return false;
        std::copy(command.data.begin(), command.data.end(), state.dataFlash.begin() + command.row * kRowSize);
        keep();
        return true;
      case RomCommand::Kind::exit:
        return leaveRomMode();
    }
    return false;
  }

  bool present() override { return true; }

  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override {
    begin();
    if (!answers(address)) return false;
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
    begin();
    if (!answers(address)) return false;
    if (!state.romMode) {
      // Bytes come low first: 0x34, 0x12 is subcommand 0x1234. Other registers and lengths are
      // acknowledged and change nothing.
      if (reg == kControl && bytes.size() == 2) send(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
      return true;
    }
    // An exit command can end ROM mode partway through the bytes; the rest are then dropped.
    for (std::size_t i = 0; i < bytes.size() && state.romMode; ++i) {
      if (auto command = rom.write(static_cast<std::uint8_t>(reg + i), bytes[i])) rom.finish(run(*command));
    }
    return true;
  }

  // The current goes out low byte first, 480 mA as {0xE0, 0x01}, while the firmware version goes
  // high byte first, 0x3001 as {0x30, 0x01}. The status has its high byte first too.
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

}  // namespace

bool SimGauge::keepsEntry(const std::string& stateName, const std::string& name) {
  return name == stateName || name == LiveStateFile::pathFor(stateName).string() ||
         host::isReplacementOf(name, stateName);
}

host::Result<std::unique_ptr<SimGauge>> SimGauge::load(const std::filesystem::path& stateFile,
                                                       host::Clock& clock) {
  removeLeftTemporaries(stateFile);
  auto loaded = readStateFile(stateFile);
  if (!loaded && loaded.error().errnum != ENOENT) return loaded.error();
  StateFileRead read = loaded ? std::move(*loaded) : StateFileRead{};
  // What a killed run left only in the live file goes into the JSON now; a missing JSON is made.
  if (!loaded || read.folded) {
    // This comes before the live file is opened anew: if the write fails, load() ends with the
    // killed run's changes still in that file. The hash must be of the new text, as that is the
    // JSON the live file will name.
    const std::string text = stateFileText(read.state);
    if (auto written = replaceFileAtomically(stateFile, text); !written) return written.error();
    read.textHash = LiveStateFile::hashOf(text);
  }
  auto live = LiveStateFile::open(stateFile, read.state, read.textHash);
  if (!live) return live.error();
  return std::unique_ptr<SimGauge>(std::make_unique<Model>(stateFile, clock, read.state, std::move(*live)));
}

// An emulated power cut ends the process at once: the JSON takes the gauge's state first.
FaultyBus withBusFaults(SimGauge& gauge) {
  // The callback holds `gauge` by reference, so the gauge must outlive the returned bus.
  return FaultyBus(gauge, gauge.busFaults(), [&gauge] { gauge.save(); });
}

}  // namespace drivers::sim
