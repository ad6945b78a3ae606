#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace host {

// A stream device such as "O2C1:", reached by device-control requests.
class Device {
 public:
  virtual ~Device() = default;
  // Whether an open succeeds; a closed device yields the invalid handle.
  virtual bool open() = 0;
  // One request: `input` is the caller's record, of which `inputSize` bytes are declared.
  virtual bool control(std::uint32_t code, void* input, std::uint32_t inputSize) = 0;
};

// Maps device names to devices; names match case-insensitively, as the device's do.
class DeviceTable {
 public:
  void add(std::u16string name, Device& device);
  Device* find(std::u16string_view name) const;

 private:
  std::map<std::u16string, Device*> devices_;
};

}  // namespace host
