#include <benchmark/benchmark.h>

#include <memory>

#include "bench/sim_update_rig.h"

namespace {

// A whole successful update on the virtual clock: the tool's own work, the gauge's pauses taking
// no time. Setting up the host and the gauge's state file is left out of the timing.
void WholeUpdateOnTheVirtualClock(benchmark::State& state) {
  double pausedMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<bench::SimUpdateRig>();
    bench::scriptWholeUpdate(*rig);
    state.ResumeTiming();

    rig->runWinMain();

    state.PauseTiming();
    if (!rig->succeeded()) {
      state.SkipWithError("the update did not succeed");
      break;
    }
    pausedMs = static_cast<double>(rig->clock.totalPaused().count());
    rig.reset();
    state.ResumeTiming();
  }
  state.counters["pauses_ms"] = pausedMs;
}
BENCHMARK(WholeUpdateOnTheVirtualClock)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
