#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace drivers {

// The kernel calls the i2c-dev adapter makes, behind one seam so tests can see every request.
// Results follow the kernel's convention: a negative errno on failure.
class I2cKernel {
 public:
  virtual ~I2cKernel() = default;
  // What the file system says of the adapter's path, links followed.
  virtual int status(const std::filesystem::path& adapter, struct ::stat& facts) = 0;
  // A file descriptor for the adapter, opened for reading and writing.
  virtual int open(const std::filesystem::path& adapter) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void close(int fd) = 0;
};

// The real calls.
I2cKernel& systemI2cKernel();

}  // namespace drivers
