/*
 * Folds case on both add and find, so spellings meet at one key; adding a name again replaces its
 * device.
 */
#include "platform/host/device.h"

#include "platform/host/text.h"

namespace host {

void DeviceTable::add(std::u16string name, Device& device) { devices_[foldCase(name)] = &device; }

Device* DeviceTable::find(std::u16string_view name) const {
  const auto it = devices_.find(foldCase(name));
  return it == devices_.end() ? nullptr : it->second;
}

}  // namespace host
