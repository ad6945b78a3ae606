/*
 * Turns device paths into an opened host folder plus an entry name. A path is split into names and
 * refused unless it starts with a backslash and stays free of dot names and slashes. The walk then
 * goes down from the root one level at a time, keeping each opened folder in a map, so later
 * lookups reuse its handle.
 */
#include "platform/host/device_root.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "platform/host/text.h"

namespace host {

namespace {

// Drops the first character unchecked, so callers must rule out an empty path first. Empty names
// vanish: "\DFI\\x\" gives "DFI" and "x", and "\" gives none.
std::vector<std::string> components(std::u16string_view devicePath) {
  std::vector<std::string> parts;
  std::u16string current;
  for (const char16_t c : devicePath.substr(1)) {
    if (c == u'\\') {
      if (!current.empty()) parts.push_back(toUtf8(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(toUtf8(current));
  return parts;
}

std::string key(const std::vector<std::string>& parts, std::size_t count) {
  std::string result;
  for (std::size_t i = 0; i < count; ++i) result += "\\" + toUtf8(foldCase(toUtf16(parts[i])));
  return result;
}

}  // namespace

// Recurses to the parent until `count` is 0, the root. Failures are not cached, so a folder that
// appears later can still be opened. Returned pointers survive later insertions because map nodes
// do not move.
const DeviceFolder* DeviceRoot::folder(const std::vector<std::string>& parts, std::size_t count) {
  const std::string name = key(parts, count);
  if (const auto it = folders_.find(name); it != folders_.end()) return &it->second;
  std::optional<DeviceFolder> opened;
  if (count == 0) {
    UniqueFd fd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) opened.emplace(std::move(fd));
  } else {
    const DeviceFolder* parent = folder(parts, count - 1);
    if (parent == nullptr) return nullptr;
    const std::string entry = parent->entry(parts[count - 1]);
    if (count == 1) {
      UniqueFd fd(::openat(parent->fd(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fd) opened.emplace(std::move(fd));
    } else {
      opened = parent->subfolder(entry);
    }
  }
  if (!opened) return nullptr;
  return &folders_.emplace(name, std::move(*opened)).first->second;
}

std::optional<std::vector<std::string>> DeviceRoot::parts(std::u16string_view devicePath) {
  if (devicePath.empty() || devicePath.front() != u'\\') return std::nullopt;
  auto result = components(devicePath);
  for (const auto& part : result) {
    // Only the backslash separates device names; the host would read a slash inside one as a
    // further path step.
    if (part == "." || part == ".." || part.find('/') != std::string::npos) return std::nullopt;
  }
  return result;
}

const DeviceFolder* DeviceRoot::openFolder(std::u16string_view devicePath) {
  const auto found = parts(devicePath);
  return found ? folder(*found, found->size()) : nullptr;
}

std::optional<DeviceRoot::Place> DeviceRoot::locate(std::u16string_view devicePath) {
  const auto split = parts(devicePath);
  // The root itself has no parent folder to be an entry of.
  if (!split || split->empty()) return std::nullopt;
  const auto& names = *split;
  const DeviceFolder* parent = folder(names, names.size() - 1);
  if (parent == nullptr) return std::nullopt;
  return Place{*parent, parent->entry(names.back())};
}

std::filesystem::path DeviceRoot::hostPath(std::u16string_view devicePath) {
  std::filesystem::path shown = root_;
  const auto names = parts(devicePath);
  if (!names) return shown;
  for (std::size_t i = 0; i < names->size(); ++i) {
    const DeviceFolder* parent = folder(*names, i);
    // Below a missing folder the names stay as the caller spelled them.
    shown /= parent != nullptr ? parent->entry((*names)[i]) : (*names)[i];
  }
  return shown;
}

}  // namespace host
