#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "bus/i2c_transfer.h"
#include "drivers/i2c_driver.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scripted_bus.h"

namespace test {

// Stands between the logic and the driver and keeps every request as the driver received it.
class RecordingDevice final : public host::Device {
 public:
  struct Request {
    std::uint32_t code;
    std::uint32_t declaredLength;
    std::array<std::uint8_t, sizeof(I2cTransfer)> record;
  };

  explicit RecordingDevice(host::Device& inner) : inner_(inner) {}
  bool open() override {
    ++opens;
    return inner_.open();
  }
  bool control(std::uint32_t code, void* input, std::uint32_t inputSize) override {
    Request request{code, inputSize, {}};
    std::memcpy(request.record.data(), input, sizeof(I2cTransfer));
    requests.push_back(request);
    return inner_.control(code, input, inputSize);
  }

  int opens = 0;
  std::vector<Request> requests;

 private:
  host::Device& inner_;
};

// The host with "O2C1:" on a scripted bus, every request recorded.
struct I2cRig {
  I2cRig() { host.devices.add(u"O2C1:", device); }

  HostFixture host;
  ScriptedBus bus;
  drivers::I2cDriver driver{bus};
  RecordingDevice device{driver};
};

}  // namespace test
