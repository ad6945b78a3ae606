/*
 * Plays the kernel's side of i2c-dev for tests, which preset the results, failures and replies and
 * then compare the recorded calls. An ioctl goes through two switches: the first turns the request
 * into a line of text in calls, the second fills in the data a kernel would return. A preset
 * failure returns between the two, so a failed call is still recorded but uses up no reply.
 */
#include "tests/linux_i2c/fake_i2c_kernel.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cstdio>
#include <cstring>

namespace test {

namespace {

// The width is a minimum: 0xb becomes "0b", while a larger value keeps all its digits.
std::string hex(unsigned value, int width = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", width, value);
  return text;
}

std::string bytesText(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) text += ' ';
    text += hex(bytes[i]);
  }
  return text;
}

}  // namespace

int FakeI2cKernel::status(const std::filesystem::path&, struct ::stat& facts) {
  facts = {};
  facts.st_mode = mode;
  return statusResult;
}

int FakeI2cKernel::open(const std::filesystem::path& adapter) {
  opened.push_back(adapter.string());
  return openResult;
}

// Each call takes one queued reply. A shorter reply is padded with zeros, the rest of a longer one
// is dropped, and an empty queue gives all zeros.
std::vector<std::uint8_t> FakeI2cKernel::nextReply(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  if (!replies_.empty()) {
    std::memcpy(bytes.data(), replies_.front().data(), std::min(size, replies_.front().size()));
    replies_.pop_front();
  }
  return bytes;
}

int FakeI2cKernel::ioctl(int fd, unsigned long request, void* argument) {
  // Errors come back as a negative errno in the return value; errno itself is not touched. A call
  // on a foreign descriptor is not recorded.
  if (fd != kFd) return -EBADF;
  std::string call;
  switch (request) {
    case I2C_FUNCS:
      call = "funcs";
      break;
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE:
      // For these two requests the argument is the address itself, not a pointer to it.
      call = std::string(request == I2C_SLAVE ? "slave" : "slave-force") + " 0x" +
             hex(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(argument)));
      break;
    case I2C_RDWR: {
      call = "rdwr";
      const auto& transfer = *static_cast<i2c_rdwr_ioctl_data*>(argument);
      // Writing 04 to 0x0b and then reading 32 bytes is recorded as "rdwr w0b:04 r0b:32":
      // addresses and data in hex, the read length in decimal.
      for (std::uint32_t i = 0; i < transfer.nmsgs; ++i) {
        const i2c_msg& message = transfer.msgs[i];
        if (message.flags & I2C_M_RD) {
          call += " r" + hex(message.addr) + ":" + std::to_string(message.len);
        } else {
          call += " w" + hex(message.addr) + ":" + bytesText(message.buf, message.len);
        }
      }
      break;
    }
    case I2C_SMBUS: {
      const auto& smbus = *static_cast<i2c_smbus_ioctl_data*>(argument);
      const bool reading = smbus.read_write == I2C_SMBUS_READ;
      call = std::string("smbus ") + (reading ? "read " : "write ");
      const std::string reg = hex(smbus.command);
      switch (smbus.size) {
        case I2C_SMBUS_BYTE_DATA:
          call += "byte " + reg + (reading ? "" : " " + hex(smbus.data->byte));
          break;
        case I2C_SMBUS_WORD_DATA:
          call += "word " + reg + (reading ? "" : " " + hex(smbus.data->word, 4));
          break;
        // block[0] holds the length and the data starts at block[1]; a read shows only the length
        // asked for, as "#32".
        case I2C_SMBUS_I2C_BLOCK_DATA:
          call += "i2c-block " + reg + " " +
                  (reading ? "#" + std::to_string(smbus.data->block[0])
                           : bytesText(&smbus.data->block[1], smbus.data->block[0]));
          break;
        default:
          call += "size " + std::to_string(smbus.size);
      }
      break;
    }
    default:
      call = "request " + std::to_string(request);
  }
  calls.push_back(call);

  if (const auto failure = failures.find(request); failure != failures.end()) return -failure->second;

  switch (request) {
    case I2C_FUNCS:
      *static_cast<unsigned long*>(argument) = functions;
      break;
    case I2C_RDWR: {
      const auto& transfer = *static_cast<i2c_rdwr_ioctl_data*>(argument);
      for (std::uint32_t i = 0; i < transfer.nmsgs; ++i) {
        i2c_msg& message = transfer.msgs[i];
        // Each read message takes a reply of its own, in message order.
        if (message.flags & I2C_M_RD) std::memcpy(message.buf, nextReply(message.len).data(), message.len);
      }
      // As in the kernel, success is the number of messages carried out, not 0.
      return static_cast<int>(transfer.nmsgs);
    }
    case I2C_SMBUS: {
      auto& smbus = *static_cast<i2c_smbus_ioctl_data*>(argument);
      if (smbus.read_write != I2C_SMBUS_READ) break;
      if (smbus.size == I2C_SMBUS_WORD_DATA) {
        const auto bytes = nextReply(2);
        // SMBus words travel low byte first: a reply of 02 0F becomes 0x0F02.
        smbus.data->word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
      } else if (smbus.size == I2C_SMBUS_I2C_BLOCK_DATA) {
        // The caller has put the wanted length in block[0], which stays as it was.
        const auto bytes = nextReply(smbus.data->block[0]);
        std::memcpy(&smbus.data->block[1], bytes.data(), bytes.size());
      }
      break;
    }
  }
  return 0;
}

}  // namespace test
