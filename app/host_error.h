#pragma once

#include <string>
#include <utility>

#include "app/outcome/exit_status.h"
#include "platform/linux/result.h"

namespace app {

// What a start-up refusal is about, in the terms of whoever must mend it.
enum class Refusal {
  Setup,  // an option or setting is wrong
  NoKey,  // no full-access key
  InUse,  // the gauge or the device folder is taken, or can't be
  Reach,  // the bus, the emulated gauge's state or an output can't be used
};

// A step of the host that could not be done: what failed, and the one line the user is told; the
// run then ends with `status` (0 for --help and --version, answered).
struct HostError {
  Refusal what = Refusal::Setup;
  std::string line;
  int status = kExitBadSetup;
};

// A value, or the host error that kept it from being made.
template <typename T>
using Result = host::Result<T, HostError>;

// A failure of a step below the tool's own, as a refusal of the run.
inline HostError refusal(Refusal what, host::Failure failure) {
  return HostError{what, std::move(failure.line)};
}

}  // namespace app
