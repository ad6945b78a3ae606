// Any bytes handed to the template parser are either a template or refused; never read past.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/host/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = host::parseDialogTemplate(std::as_bytes(std::span(data, size)));
  if (parsed) {
    for (const auto& item : parsed->items) {
      if (item.className.empty()) __builtin_trap();
    }
  }
  return 0;
}
