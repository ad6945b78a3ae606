#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/host_error.h"
#include "app/options/options.h"
#include "app/run/made_on_start.h"
#include "platform/linux/unique_fd.h"

namespace app {

// Exclusive locks that keep a second instance off the gauge and the device folder for the whole
// run: the bus (the adapter's node, or a lock file beside the emulated gauge's state, which its
// write-backs replace) and the device folder "\DFI\" where it exists.
class RunLocks {
 public:
  // Refused when one is held elsewhere (naming the holder's process id where it can be known) or a
  // lock file cannot be made. What it makes on disk is kept in `made`.
  static Result<RunLocks> take(const Options& options, MadeOnStart& made);

 private:
  std::vector<host::UniqueFd> held_;
};

// Where the emulated gauge's state file is locked: beside the file its name leads to, as
// STATE.lock.
std::filesystem::path simLockFile(const std::filesystem::path& stateFile);
inline constexpr const char* kSimLockSuffix = ".lock";

}  // namespace app
