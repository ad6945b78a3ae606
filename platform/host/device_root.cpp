#include "platform/host/device_root.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/host/text.h"

namespace host {

namespace {

std::string foldedAscii(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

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

// The entry of `folder` named `name`: the exact one, else the first that matches ignoring case.
std::filesystem::path entry(const std::filesystem::path& folder, const std::string& name) {
  std::error_code error;
  if (std::filesystem::exists(folder / name, error)) return folder / name;
  const std::string wanted = foldedAscii(name);
  for (const auto& candidate : std::filesystem::directory_iterator(folder, error)) {
    if (foldedAscii(candidate.path().filename().string()) == wanted) return candidate.path();
  }
  return folder / name;
}

}  // namespace

std::optional<std::filesystem::path> DeviceRoot::resolve(std::u16string_view devicePath) const {
  if (devicePath.empty() || devicePath.front() != u'\\') return std::nullopt;
  std::filesystem::path result = root_;
  for (const auto& part : components(devicePath)) {
    if (part == "." || part == ".." || part.find('/') != std::string::npos) return std::nullopt;
    result = entry(result, part);
  }
  return result;
}

}  // namespace host
