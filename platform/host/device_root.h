#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/device_folder.h"

namespace host {

// The folder that stands for the device's root "\": "\DFI\x" is ROOT/DFI/x. As on the device, a
// name matches case-insensitively when no exact match exists. Each folder is opened the first
// time a run reaches into it and kept open for the rest of the run; a folder right under the root
// may be a link (an administrator's choice), a folder deeper down never is.
class DeviceRoot {
 public:
  explicit DeviceRoot(std::filesystem::path root) : root_(std::move(root)) {}

  // A file's place: its folder and its entry there.
  struct Place {
    const DeviceFolder& folder;
    std::string name;
  };

  const std::filesystem::path& path() const { return root_; }
  // Where a device path lives on the host, whether or not the file exists yet. Empty for a path
  // that is not absolute on the device, that tries to leave the root, or whose folder is missing.
  std::optional<Place> locate(std::u16string_view devicePath);
  // Where a device path stands on the host, each name as the device finds it (ignoring case when
  // no exact match exists), for the user to be told.
  std::filesystem::path hostPath(std::u16string_view devicePath);
  // A folder of the device ("\\DFI"), opened on first use; null when it is missing.
  const DeviceFolder* openFolder(std::u16string_view devicePath);

 private:
  // A device path's names; null when it is not absolute or tries to leave the root.
  static std::optional<std::vector<std::string>> parts(std::u16string_view devicePath);
  const DeviceFolder* folder(const std::vector<std::string>& parts, std::size_t count);

  std::filesystem::path root_;
  // By the folder's device path, in lower case.
  std::map<std::string, DeviceFolder> folders_;
};

}  // namespace host
