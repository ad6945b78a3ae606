#pragma once

namespace app {

constexpr int kExitSuccess = 0;
// The update did not succeed.
constexpr int kExitUpdateFailed = 1;
// A bad option, setting, key, state file or output: nothing was started.
constexpr int kExitBadSetup = 2;
// A signal N held through the update's ROM mode ended the run after it: 128 + N.
constexpr int kExitSignalBase = 128;
// The update succeeded, but an output asked for (the trace, the bus log, the report, standard
// output) is incomplete.
constexpr int kExitOutputIncomplete = 3;

// How a run that started ended.
struct RunEnd {
  bool updateFailed = false;
  // The signal that, held until the gauge had left ROM mode, ended the run; 0 for none.
  int heldSignal = 0;
  bool outputIncomplete = false;
};

// The first that applies wins: 1 the update failed, 128 + N a held signal N ended the run, 3 an
// output is incomplete, 0 success. (2, nothing started, comes before all of them.)
constexpr int exitStatusOf(const RunEnd& end) {
  if (end.updateFailed) return kExitUpdateFailed;
  if (end.heldSignal != 0) return kExitSignalBase + end.heldSignal;
  if (end.outputIncomplete) return kExitOutputIncomplete;
  return kExitSuccess;
}

}  // namespace app
