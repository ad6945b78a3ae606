#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/sim_update_rig.h"
#include "ui/update_dialog.h"

namespace {

// One refresh of the current readout on the open dialog: a read of the gauge and the text shown.
void ReadoutRefresh(benchmark::State& state) {
  using namespace std::chrono_literals;
  bench::SimUpdateRig rig;
  rig.script.at(0ms, [&state](host::Dialog&) {
    for (auto _ : state) RefreshCurrentReadout();
  });
  rig.script.tapAt(0ms, IDOK);
  rig.runWinMain();
}
BENCHMARK(ReadoutRefresh);

}  // namespace
