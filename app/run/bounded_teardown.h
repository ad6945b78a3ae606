#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/qt/qt_frontend.h"

namespace app {

// Tears the frontend down, but waits for it no longer than `limit`: a Qt client library may wait on
// itself for good as it goes (Wayland's event thread blocked in a read), and a kiosk must not be
// left stuck. Past the limit, `beforeExit` drains what the tool said and the process ends with
// `status`; its locks, the inhibitor and every file go with the process.
void tearDownWithin(std::unique_ptr<qtui::Frontend> frontend, int status, std::chrono::milliseconds limit,
                    const std::function<void()>& beforeExit);

}  // namespace app
