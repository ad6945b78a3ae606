#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/host_error.h"

namespace app {

// Where the tool finds the adapters: their nodes (normally /dev) and the kernel's folder that
// names each one (normally /sys/class/i2c-dev, whose i2c-N/name holds the adapter's name).
struct AdapterFolders {
  std::filesystem::path devices = "/dev";
  std::filesystem::path names = "/sys/class/i2c-dev";
};

// The i2c-dev adapters in `devices` (normally /dev), i2c-0 before i2c-10.
std::vector<std::filesystem::path> adaptersPresent(const std::filesystem::path& devices);

// "adapters present: /dev/i2c-0 (NAME, plain I2C), /dev/i2c-1 (NAME, SMBus only)", or how to make
// them appear when there are none. What an adapter speaks is said where it can be asked.
std::string adaptersPresentText(const AdapterFolders& folders);

// The one adapter whose name is exactly `name`, as i2c-tools take one: a USB adapter's number
// changes with the order it was plugged in. None or several is refused, saying which are present.
Result<std::filesystem::path> adapterNamed(const std::string& name, const AdapterFolders& folders);

// For an adapter the user may not open: the group that owns it and how to join that group.
std::string joinGroupHint(const std::filesystem::path& adapter);

}  // namespace app
