#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace host {

// A program module with its resources, as a resource compiler would have linked them in.
class Module {
 public:
  struct Resource {
    WORD type;
    WORD id;
    std::span<const std::byte> bytes;
  };

  void add(WORD type, WORD id, std::span<const std::byte> bytes) { resources_.push_back({type, id, bytes}); }
  // A resource made when the module is put together, which the module keeps.
  void addOwned(WORD type, WORD id, std::vector<std::byte> bytes);
  const Resource* find(WORD type, WORD id) const;
  // The resource whose bytes begin at `data`, so a template handed over by address has a size.
  const Resource* containing(const void* data) const;

  HINSTANCE handle() { return reinterpret_cast<HINSTANCE>(this); }
  static Module* from(HINSTANCE instance) { return reinterpret_cast<Module*>(instance); }

 private:
  std::vector<Resource> resources_;
  std::deque<std::vector<std::byte>> owned_;
};

}  // namespace host
