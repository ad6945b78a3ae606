#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app {

// The i2c-dev adapters in `devices` (normally /dev), i2c-0 before i2c-10.
std::vector<std::filesystem::path> adaptersPresent(const std::filesystem::path& devices);

// "adapters present: /dev/i2c-0, /dev/i2c-1", or how to make them appear when there are none.
std::string adaptersPresentText(const std::filesystem::path& devices);

// For an adapter the user may not open: the group that owns it and how to join that group.
std::string joinGroupHint(const std::filesystem::path& adapter);

}  // namespace app
