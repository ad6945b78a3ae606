/*
 * Runs the readout dialog through 24 hours of virtual time against a simulated gauge and compares
 * two snapshots, one after the first hour and one at the end. Gauge reads pass from the driver
 * through a counting bus to the gauge, which gives the number of refreshes. The first hour is the
 * baseline, so what is allocated once at the start does not count as growth.
 */
#include <gtest/gtest.h>

#include "app/run/wired_logic.h"
#include "drivers/sim/sim_gauge.h"
#include "drivers/sim/state_file_writer.h"
#include "platform/host/handle_table.h"
#include "tests/reliability/heap_in_use.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scripted_driver.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace {

using host::Milliseconds;

constexpr Milliseconds kHour{3'600'000};

// Counts the gauge's reads on their way through: one per readout refresh.
class CountingBus final : public drivers::BusBackend {
 public:
  explicit CountingBus(drivers::BusBackend& inner) : inner_(inner) {}
  bool present() override { return inner_.present(); }
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override {
    // Counted before the call is forwarded, so a failed read counts as well.
    ++reads;
    return inner_.read(address, reg, received);
  }
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override {
    return inner_.write(address, reg, bytes);
  }
  long reads = 0;

 private:
  drivers::BusBackend& inner_;
};

struct Snapshot {
  long refreshes;
  std::size_t heap;
  std::size_t openHandles;
  std::size_t traceBytes;
  std::size_t boxes;
  std::u16string readout;
};

// The dialog left open on the readout for a day of virtual time: every refresh reaches the gauge,
// and after the first hour nothing grows.
TEST(Soak, ADayOfReadoutsHoldsNoMoreThanTheFirstHour) {
  // Declared first and so destroyed last: the gauge and the logic below are built on its parts.
  test::HostParts host;
  const auto stateFile = host.folder.path() / "sim-gauge.json";
  drivers::sim::SimState state;
  state.current = 500.0;
  const auto written = drivers::sim::writeStateFile(stateFile, state);
  ASSERT_TRUE(written) << written.error().line;
  auto loaded = drivers::sim::SimGauge::load(stateFile, host.clock);
  ASSERT_TRUE(loaded) << loaded.error().line;
  auto gauge = std::move(*loaded);
  CountingBus bus(*gauge);
  drivers::I2cDriver driver(bus);
  app::WiredLogic run(
      app::LogicParts{host.clock, host.boxes, host.renderer, driver, host.root, host.trace, {}});

  std::vector<Snapshot> snapshots;
  // Copies plain values while the dialog is open, since its controls are read through the `dialog`
  // passed in; the checks run only after `runWinMain` has returned.
  const auto snapshot = [&](host::Dialog& dialog) {
    snapshots.push_back({bus.reads, test::heapInUse(), host::handles().openCount(), host.trace.text().size(),
                         host.boxes.boxes().size(), dialog.control(IDC_CURRENT_VALUE)->text});
  };
  test::ScriptedDriver& script = host.script;
  script.at(kHour, snapshot);
  script.at(24 * kHour, snapshot);
  script.tapAt(24 * kHour, IDOK);

  run.runWinMain();

  // Stops the test here if a snapshot is missing, as the two lines below index both.
  ASSERT_EQ(snapshots.size(), 2u);
  const Snapshot& hour = snapshots[0];
  const Snapshot& day = snapshots[1];
  // One read every 3 seconds: 3,600 s / 3 s = 1,200 in the first hour, and 24 times that, 28,800,
  // in the day.
  EXPECT_EQ(hour.refreshes, 1'200);
  EXPECT_EQ(day.refreshes, 28'800);
  EXPECT_EQ(day.readout, u"500");
  // A byte a refresh would show as tens of kilobytes; allocator rounding is far below that.
  EXPECT_LE(day.heap, hour.heap + 4096) << "the heap grew from " << hour.heap << " to " << day.heap;
  EXPECT_EQ(day.openHandles, 0u);
  EXPECT_EQ(hour.openHandles, 0u);
  // Exact equality: the 27,600 refreshes between the snapshots may not add a single byte to the
  // trace.
  EXPECT_EQ(day.traceBytes, hour.traceBytes);
  EXPECT_EQ(day.boxes, 0u);
  EXPECT_FALSE(test::leaksFound());
}

}  // namespace
