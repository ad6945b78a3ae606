#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/host/device_root.h"

namespace app {

// The device path of the image file ("\DFI\...") whose first bytes, as many as the data flash
// holds, equal the data flash; null when none does.
std::optional<std::u16string> imageMatching(host::DeviceRoot& root, std::span<const std::uint8_t> dataFlash);

}  // namespace app
