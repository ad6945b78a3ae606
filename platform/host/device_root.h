#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace host {

// The folder that stands for the device's root "\": "\DFI\x" is ROOT/DFI/x. As on the device, a
// name matches case-insensitively when no exact match exists.
class DeviceRoot {
 public:
  explicit DeviceRoot(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& path() const { return root_; }
  // Where a device path lives on the host, whether or not the file exists yet. Empty for a path
  // that is not absolute on the device or that tries to leave the root.
  std::optional<std::filesystem::path> resolve(std::u16string_view devicePath) const;

 private:
  std::filesystem::path root_;
};

}  // namespace host
