#pragma once

#include <cstddef>
#include <span>

namespace app {

// The icon files of the module's two icon groups, docs/icons/battery-dfi-update-101.ico and -105.ico.
std::span<const std::byte> toolIconFile101();
std::span<const std::byte> toolIconFile105();

}  // namespace app
