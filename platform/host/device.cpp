#include "platform/host/device.h"

#include <algorithm>

namespace host {

namespace {

std::u16string folded(std::u16string_view name) {
  std::u16string result(name);
  std::transform(result.begin(), result.end(), result.begin(), [](char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  });
  return result;
}

}  // namespace

void DeviceTable::add(std::u16string name, Device& device) { devices_[folded(name)] = &device; }

Device* DeviceTable::find(std::u16string_view name) const {
  const auto it = devices_.find(folded(name));
  return it == devices_.end() ? nullptr : it->second;
}

}  // namespace host
