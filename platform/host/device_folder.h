#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/unique_fd.h"

namespace host {

// A folder of the device, opened once: every file in it is reached through this handle, so
// nothing swapped in along the folder's path can redirect what the run reads or makes.
class DeviceFolder {
 public:
  explicit DeviceFolder(UniqueFd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }
  // The entry the device finds for `name`: the exact one, else the first that matches ignoring
  // case, else `name` itself.
  std::string entry(const std::string& name) const;
  // An existing regular file for reading (and writing); a link to one is followed. Opening never
  // blocks, whatever stands at the name (a FIFO, a device).
  UniqueFd openRegular(const std::string& name, bool writable) const;
  // A file that did not exist until now; whatever stands at the name, a link included, makes it fail.
  UniqueFd createNew(const std::string& name, mode_t mode) const;
  // Removes a file or a link, never what a link points to, never a folder.
  bool remove(const std::string& name) const;
  // What stands at the name, a link not followed.
  std::optional<struct stat> look(const std::string& name) const;
  // A folder inside this one; never reached through a link.
  std::optional<DeviceFolder> subfolder(const std::string& name) const;
  // Makes the folder's entries (a file made, renamed or removed) durable.
  bool sync() const;

 private:
  UniqueFd fd_;
};

}  // namespace host
