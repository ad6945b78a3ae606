#pragma once

#include "drivers/bus_backend.h"
#include "platform/host/device.h"

namespace drivers {

// The I2C bus driver "O2C1:": reads each transfer record by its control code and runs it on a
// bus backend.
class I2cDriver final : public host::Device {
 public:
  explicit I2cDriver(BusBackend& backend) : backend_(backend) {}

  bool open() override { return backend_.present(); }
  bool control(std::uint32_t code, void* input, std::uint32_t inputSize) override;

 private:
  BusBackend& backend_;
};

}  // namespace drivers
