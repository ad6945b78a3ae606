#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host/device_root.h"

namespace app {

// What keeps an update from writing in the device folder, judged without writing anything: the
// markers in \DFI\ (an old one must go before a run starts), the journal of interrupted updates in
// \DFI\Interrupted\ (made when missing) when the run needs a record of its own, and room for them
// on their file system. One reason per fault; none when the folder is missing, which the look at
// the image already says.
std::vector<std::string> deviceFolderProblems(host::DeviceRoot& root, bool recordNeeded = true);

// Why the journal folder \DFI\Interrupted\ can be neither read nor written where it stands: "the
// journal folder PATH is not a folder but a link" (a file, a FIFO), or cannot be opened. None when
// it is a folder or is missing (a run makes it).
std::optional<std::string> journalFolderProblem(host::DeviceRoot& root);

}  // namespace app
