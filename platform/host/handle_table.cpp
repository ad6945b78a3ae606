/*
 * Keys each open object by a number that rises by four, so closing one frees no number.
 */
#include "platform/host/handle_table.h"

namespace host {

HANDLE HandleTable::add(Object object) {
  const std::uintptr_t key = next_;
  next_ += 4;
  objects_.emplace(key, std::move(object));
  return reinterpret_cast<HANDLE>(key);
}

bool HandleTable::close(HANDLE handle) {
  return objects_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
}

}  // namespace host
