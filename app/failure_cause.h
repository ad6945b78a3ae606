#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/gauge_watch.h"
#include "platform/host/message_presenter.h"

namespace app {

// Why a run that did not succeed failed, in one phrase ("the gauge refused data flash row 5"),
// from the boxes it showed and what the gauge's answers showed; null where they show nothing
// more than the boxes say. `root` is the device root, for the path of a missing image.
std::optional<std::string> failureCause(const GaugeFacts& facts,
                                        const std::vector<host::MessageBoxRequest>& boxes,
                                        const std::filesystem::path& root);

}  // namespace app
