#pragma once

#include "drivers/bus_backend.h"
#include "platform/host/device.h"

namespace drivers {

// The I2C bus driver "O2C1:": reads each transfer record by its control code and runs it on a
// bus backend.
class I2cDriver final : public host::Device {
 public:
  explicit I2cDriver(BusBackend& backend) : backend_(backend) {}

  bool open() override;
  bool control(std::uint32_t code, void* input, std::uint32_t inputSize) override;
  // Whether any transfer went through: a gauge that never answered is not there, or not powered.
  bool answered() const { return answered_; }
  // Whether the driver stopped opening after transfers had gone through: the adapter was pulled.
  bool unplugged() const { return unplugged_; }

 private:
  bool transfer(std::uint32_t code, void* input, std::uint32_t inputSize);

  BusBackend& backend_;
  bool answered_ = false;
  bool unplugged_ = false;
};

}  // namespace drivers
