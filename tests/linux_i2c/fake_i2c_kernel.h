#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "drivers/linux/i2c_kernel.h"

namespace test {

// Answers the i2c-dev calls in memory and writes each one down as a line, such as
// "slave 0x55", "rdwr w55:14 r55:2" or "smbus write word 00 0f02".
class FakeI2cKernel final : public drivers::I2cKernel {
 public:
  static constexpr int kFd = 7;

  int status(const std::filesystem::path& adapter, struct ::stat& facts) override;
  int open(const std::filesystem::path& adapter) override;
  int ioctl(int fd, unsigned long request, void* argument) override;
  void close(int fd) override { closed.push_back(fd); }

  // What the next reads receive, in turn, as the bytes came off the wire.
  void reply(std::vector<std::uint8_t> bytes) { replies_.push_back(std::move(bytes)); }

  // The adapter's path: a character device, unless a test says otherwise.
  int statusResult = 0;
  mode_t mode = S_IFCHR | 0660;
  int openResult = kFd;
  unsigned long functions = 0;
  std::map<unsigned long, int> failures;  // request -> errno it fails with
  std::vector<std::string> opened;
  std::vector<std::string> calls;
  std::vector<int> closed;

 private:
  std::vector<std::uint8_t> nextReply(std::size_t size);
  std::deque<std::vector<std::uint8_t>> replies_;
};

}  // namespace test
