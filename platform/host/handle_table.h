#pragma once

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

#include "platform/host/device.h"
#include "platform/host/device_folder.h"
#include "platform/host/sha256.h"
#include "platform/linux/unique_fd.h"
#include "platform/platform.h"

namespace host {

struct OpenFile {
  UniqueFd fd;
};
struct OpenDevice {
  Device* device;
};
struct OpenFolder {
  const DeviceFolder* folder;
};
// The matches of a search not yet handed out, in name order.
struct OpenSearch {
  std::vector<WIN32_FIND_DATAW> remaining;
};
struct OpenCryptProvider {};
struct OpenHash {
  Sha256 sha256;
};

// What the platform's handles stand for on the host.
class HandleTable {
 public:
  using Object = std::variant<OpenFile, OpenDevice, OpenFolder, OpenSearch, OpenCryptProvider, OpenHash>;

  HANDLE add(Object object);
  template <typename T>
  T* find(HANDLE handle) {
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == objects_.end() ? nullptr : std::get_if<T>(&it->second);
  }
  bool close(HANDLE handle);
  std::size_t openCount() const { return objects_.size(); }

 private:
  std::map<std::uintptr_t, Object> objects_;
  std::uintptr_t next_ = 0x100;
};

}  // namespace host
