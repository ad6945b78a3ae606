/*
 * Scans resources in the order they were added, so the first of two with the same type and id
 * wins.
 */
#include "platform/host/module.h"

namespace host {

void Module::addOwned(WORD type, WORD id, std::vector<std::byte> bytes) {
  // A deque leaves its elements in place when it grows at the end, so spans into earlier ones stay
  // valid.
  add(type, id, owned_.emplace_back(std::move(bytes)));
}

const Module::Resource* Module::find(WORD type, WORD id) const {
  for (const auto& resource : resources_) {
    if (resource.type == type && resource.id == id) return &resource;
  }
  return nullptr;
}

const Module::Resource* Module::containing(const void* data) const {
  for (const auto& resource : resources_) {
    if (static_cast<const void*>(resource.bytes.data()) == data) return &resource;
  }
  return nullptr;
}

}  // namespace host
