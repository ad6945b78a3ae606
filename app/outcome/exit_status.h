#pragma once

namespace app {

// A bad option, setting, key, state file or output: nothing was started.
constexpr int kExitBadSetup = 2;

// How a run that started ended.
struct Ending {
  bool updateFailed = false;
  // The signal that, held until the gauge had left ROM mode, ended the run; 0 for none.
  int heldSignal = 0;
  // An output asked for (the trace, the bus log, the report, standard output) is incomplete.
  bool outputIncomplete = false;
};

// The first that applies wins: 1 the update failed, 128 + N a held signal N ended the run, 3 an
// output is incomplete, 0 success. (2, nothing started, comes before all of them.)
constexpr int exitStatusOf(const Ending& end) {
  if (end.updateFailed) return 1;
  if (end.heldSignal != 0) return 128 + end.heldSignal;
  return end.outputIncomplete ? 3 : 0;
}

}  // namespace app
