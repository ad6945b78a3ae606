/*
 * Forwards the adapter calls to the system and turns a failed stat, open or ioctl into its negated
 * errno, so callers need not read errno themselves.
 */
#include "drivers/linux/i2c_kernel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace drivers {

namespace {

class SystemI2cKernel final : public I2cKernel {
 public:
  int status(const std::filesystem::path& adapter, struct ::stat& facts) override {
    return ::stat(adapter.c_str(), &facts) == 0 ? 0 : -errno;
  }
  int open(const std::filesystem::path& adapter) override {
    const int fd = ::open(adapter.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int ioctl(int fd, unsigned long request, void* argument) override {
    const int result = ::ioctl(fd, request, argument);
    return result >= 0 ? result : -errno;
  }
  void close(int fd) override { ::close(fd); }
};

}  // namespace

// Created on first use and then shared; the class holds no state, so one object can serve several
// buses.
I2cKernel& systemI2cKernel() {
  static SystemI2cKernel kernel;
  return kernel;
}

}  // namespace drivers
