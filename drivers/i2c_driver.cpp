#include "drivers/i2c_driver.h"

#include <array>
#include <cstring>

#include "bus/i2c_transfer.h"

namespace drivers {

namespace {

constexpr std::int32_t kMaxBytes = 32;
constexpr std::int32_t kMaxValueBytes = 4;

}  // namespace

bool I2cDriver::open() {
  const bool opened = backend_.present();
  if (!opened && answered_) unplugged_ = true;
  return opened;
}

bool I2cDriver::control(std::uint32_t code, void* input, std::uint32_t inputSize) {
  const bool done = transfer(code, input, inputSize);
  // Once set it stays set, so later failures do not undo an earlier answer.
  answered_ = answered_ || done;
  return done;
}

bool I2cDriver::transfer(std::uint32_t code, void* input, std::uint32_t inputSize) {
  if (input == nullptr) return false;
  // The read declares the whole record; the writes declare 4 bytes and pass it by address.
  const std::uint32_t declared = code == IOCTL_I2C_Read ? I2C_READ_INPUT_LENGTH : I2C_WRITE_INPUT_LENGTH;
  if (inputSize < declared) return false;

  I2cTransfer transfer;
  std::memcpy(&transfer, input, sizeof transfer);
  const std::int32_t count = transfer.byteCount;

  switch (code) {
    case IOCTL_I2C_Read: {
      if (count < 1 || count > kMaxBytes) return false;
      // Received into a local array, so a failed read leaves the caller's record as it was.
      std::array<std::uint8_t, kMaxBytes> received{};
      if (!backend_.read(transfer.I2CSlaveAddr, transfer.reg,
                         std::span(received.data(), static_cast<std::size_t>(count)))) {
        return false;
      }
      std::memcpy(static_cast<std::uint8_t*>(input) + offsetof(I2cTransfer, data), received.data(),
                  static_cast<std::size_t>(count));
      return true;
    }
    case IOCTL_I2C_WriteValue: {
      if (count < 1 || count > kMaxValueBytes) return false;
      const auto value = static_cast<std::uint32_t>(transfer.value);
      std::array<std::uint8_t, kMaxValueBytes> bytes{};
      // Low byte first: value 0x0200 with count 2 sends 0x00 0x02.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
      return backend_.write(transfer.I2CSlaveAddr, transfer.reg,
                            std::span(bytes.data(), static_cast<std::size_t>(count)));
    }
    case IOCTL_I2C_Write: {
      if (count < 1 || count > kMaxBytes) return false;
      return backend_.write(transfer.I2CSlaveAddr, transfer.reg,
                            std::span<const std::uint8_t>(transfer.data, static_cast<std::size_t>(count)));
    }
    default:
      return false;
  }
}

}  // namespace drivers
